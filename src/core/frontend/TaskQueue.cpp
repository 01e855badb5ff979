#include "frontend/TaskQueue.h"

#include <atomic>
#include <cassert>
#include <exception>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace {
std::atomic<TaskQueue*> current{nullptr};
std::atomic<std::thread::id> mainThread;
}  // namespace

void SetTaskQueue(TaskQueue* queue) {
  mainThread = std::this_thread::get_id();
  current = queue;
}

TaskQueue& TheTaskQueue() {
  TaskQueue* queue = current.load();
  assert(queue && "SetTaskQueue must run before the engine is used");
  return *queue;
}

bool HasTaskQueue() { return current.load() != nullptr; }

bool OnMainThread() { return std::this_thread::get_id() == mainThread.load(); }

void RunTaskReportingErrors(const std::function<void()>& task) noexcept {
  try {
    task();
  } catch (const std::exception& error) {
    std::cerr << "airwavebottler: a task of the main thread failed: " << error.what() << std::endl;
  } catch (...) {
    std::cerr << "airwavebottler: a task of the main thread failed" << std::endl;
  }
}

// The error is handed over, not shared: the waiting thread takes the only
// reference to it, so that the exception object ends on the thread that
// caught it last. (A copy kept by the main thread would be freed there,
// through reference counts in the C++ runtime that no thread checker sees.)
struct InvokeCall::State {
  std::function<void()> task;
  std::mutex mutex;
  std::condition_variable done;
  bool fulfilled = false;
  std::exception_ptr error;

  void Fulfil(std::exception_ptr failure) {
    {
      std::lock_guard lock(mutex);
      if (fulfilled) return;
      fulfilled = true;
      error = std::move(failure);
    }
    done.notify_all();
  }

  void Wait() {
    std::exception_ptr failure;
    {
      std::unique_lock lock(mutex);
      done.wait(lock, [this] { return fulfilled; });
      failure = std::move(error);
    }
    if (failure) std::rethrow_exception(std::move(failure));
  }
};

namespace {

// Shared by every copy of the queued task; the last copy to go fulfils the
// call if the task never ran.
struct QueuedCall {
  std::shared_ptr<InvokeCall::State> state;
  explicit QueuedCall(std::shared_ptr<InvokeCall::State> s) : state(std::move(s)) {}
  QueuedCall(const QueuedCall&) = delete;
  ~QueuedCall() { state->Fulfil(std::make_exception_ptr(TaskDropped())); }
};

}  // namespace

InvokeCall::InvokeCall(std::function<void()> task) : state_(std::make_shared<State>()) {
  state_->task = std::move(task);
}

std::function<void()> InvokeCall::Task() const {
  auto call = std::make_shared<QueuedCall>(state_);
  return [call] {
    std::exception_ptr error;
    try {
      call->state->task();
    } catch (...) {
      error = std::current_exception();
    }
    call->state->Fulfil(std::move(error));
  };
}

void InvokeCall::Wait() { state_->Wait(); }
