#pragma once
// What the engine asks of its front end (the desktop program, the headless
// recorder or a test). Workers never touch a window: they hand requests to the
// main thread through Post (in order, without waiting) or Invoke (and wait).
//
// The contract that keeps workers safe:
// - Post and Invoke never fail for the task's sake. A posted task that throws
//   is dropped (the front end may log it) and the tasks after it still run.
//   Invoke hands the task's exception back to the waiting caller; a task that
//   the front end destroys unrun makes Invoke throw TaskDropped. So a worker
//   waiting in Invoke always returns.
// - The requests below run on the main thread and must not throw, except
//   AddAddress, which throws IniWriteError when the settings file cannot be
//   written.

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

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Runs the task on the main thread after every task posted before it. Any thread.
  virtual void Post(std::function<void()> task) = 0;
  // Runs the task on the main thread after every posted task, and waits for
  // it; on the main thread it runs at once. Any thread.
  virtual void Invoke(std::function<void()> task) = 0;
  // Runs the tasks that are queued; when none is, waits at most `wait` for
  // one. Main thread: the engine's shutdown keeps serving workers with it.
  virtual void ServeTasks(std::chrono::milliseconds wait) = 0;

  // The requests, on the main thread.
  virtual void ShowConsoleMessage(const std::string& message) = 0;
  virtual void SetAddressText(const std::string& address) = 0;
  virtual void AddAddress(const std::string& address) = 0;
  virtual void EnableSchedulerTimer() = 0;
  virtual void PressStart() = 0;
  virtual void ShowMessageBox(const std::string& text) = 0;
};

// Installs the front end; the calling thread becomes the main thread. None
// uninstalls it (after the engine has been shut down).
void SetFrontEnd(FrontEnd* frontEnd);
FrontEnd& TheFrontEnd();
bool HasFrontEnd();
bool OnMainThread();

// The front end's AddAddress; a settings file that cannot be written shows
// its message in a message box, and the caller goes on. Main thread.
void AddAddressReportingErrors(const std::string& address);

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
