#pragma once
// A task queue without a toolkit: the thread that runs the loop is the main
// thread, and workers' requests wait in one queue until it takes them.
// The headless recorder and the tests build their front ends on it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "frontend/TaskQueue.h"

class LoopFrontEnd : public TaskQueue {
 public:
  void Post(std::function<void()> task) override;
  void Invoke(std::function<void()> task) override;
  void ServeTasks(std::chrono::milliseconds wait) override;

  // Runs queued tasks until `done` holds or the time is up; true when `done` held.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Runs the tasks queued now, without waiting for more.
  void RunPending();
  // Wakes a RunUntil that waits, so that it looks at `done` again.
  void Wake();
  // How often RunUntil looks at `done` while no task comes; nothing: only
  // when a task runs or Wake is called (a loop that wants no idle wake-ups).
  void SetPolling(std::optional<std::chrono::milliseconds> every) { polling_ = every; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool woken_ = false;
  std::optional<std::chrono::milliseconds> polling_ = std::chrono::milliseconds(20);
};
