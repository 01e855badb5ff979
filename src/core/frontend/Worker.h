#pragma once
// The engine's background threads: the recording worker, the playlist
// resolver's worker and the directory transfers. Every worker can be
// cancelled from any thread; none is detached and none deletes itself: the
// main thread joins each one once it has ended, and the engine's shutdown
// cancels and joins them all while it keeps serving their requests.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "frontend/Console.h"

class Worker {
 public:
  using Body = std::function<void(Worker&)>;

  // Starts `body` on a thread of its own (main thread). None while the
  // workers are shut down or when no thread can be made.
  static std::shared_ptr<Worker> Start(std::string kind, Body body);

  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  const std::string& Kind() const { return kind_; }

  // Sets the cancel flag and runs the cancel hook (which closes the worker's
  // connection, so that a blocked connect or read fails at once). Any
  // thread; idempotent.
  void Cancel();
  bool Cancelled() const { return cancelled_; }
  // What Cancel does besides setting the flag; runs at once when the worker
  // is cancelled already. The worker replaces it as its connections change.
  void SetCancelHook(std::function<void()> hook);
  // Waits for the time or until the worker is cancelled; true when cancelled.
  bool SleepFor(std::chrono::milliseconds duration);

  // The body has returned.
  bool Ended() const { return ended_; }

  // The worker's line to the main thread (its console texts and requests).
  ConsoleChannel& Channel() { return channel_; }

 private:
  explicit Worker(std::string kind);
  void Run(Body body);
  friend void JoinEndedWorkers();
  friend void ShutdownWorkers();

  std::string kind_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> ended_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> cancelHook_;
  ConsoleChannel channel_;
  std::thread thread_;
};

// The worker whose body runs on this thread, or none.
Worker* CurrentWorker();

// Workers started and not yet joined, of one kind or (empty) of every kind.
int RunningWorkers(std::string_view kind = {});
// Joins the workers whose body has returned (main thread). Each worker posts
// this to the main thread as it ends.
void JoinEndedWorkers();
// Cancels every worker, serves the main thread's tasks while they finish (a
// worker may be waiting in Invoke), and joins them all. Afterwards no worker
// starts until ReopenWorkers. Main thread.
void ShutdownWorkers();
bool WorkersShutDown();
void ReopenWorkers();
