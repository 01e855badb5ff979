#pragma once
// The front end's task queue: how work reaches the main thread of the
// desktop program, the headless recorder or a test. Workers never touch a
// window: they hand their requests (FrontEndRequests.h) to the main thread
// through Post (in order, without waiting) or Invoke (and wait).
//
// The contract that keeps workers safe: Post and Invoke never fail for the
// task's sake. A posted task that throws is dropped (the front end may log
// it) and the tasks after it still run. Invoke hands the task's exception
// back to the waiting caller; a task that the front end destroys unrun makes
// Invoke throw TaskDropped. So a worker waiting in Invoke always returns.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// Invoke's task was destroyed before it could run.
class TaskDropped : public std::runtime_error {
 public:
  TaskDropped() : std::runtime_error("The main thread dropped the task.") {}
};

class TaskQueue {
 public:
  virtual ~TaskQueue() = default;

  // Runs the task on the main thread after every task posted before it. Any thread.
  virtual void Post(std::function<void()> task) = 0;
  // Runs the task on the main thread after every posted task, and waits for
  // it; on the main thread it runs at once. Any thread.
  virtual void Invoke(std::function<void()> task) = 0;
  // Runs the tasks that are queued; when none is, waits at most `wait` for
  // one. Main thread: the engine's shutdown keeps serving workers with it.
  virtual void ServeTasks(std::chrono::milliseconds wait) = 0;
};

// Installs the task queue; the calling thread becomes the main thread. None
// uninstalls it (after the engine has been shut down).
void SetTaskQueue(TaskQueue* queue);
TaskQueue& TheTaskQueue();
bool HasTaskQueue();
bool OnMainThread();

// Runs a task so that its exception cannot escape: the front ends' loops use
// it for every task they run. The error goes to standard error.
void RunTaskReportingErrors(const std::function<void()>& task) noexcept;

// Invoke's building block for any front end: Task() is what to queue to the
// main thread, Wait() blocks until it has run and rethrows its exception. A
// queued task destroyed without having run makes Wait() throw TaskDropped.
class InvokeCall {
 public:
  explicit InvokeCall(std::function<void()> task);
  std::function<void()> Task() const;
  void Wait();

  struct State;

 private:
  std::shared_ptr<State> state_;
};
