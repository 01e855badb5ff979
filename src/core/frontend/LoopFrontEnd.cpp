#include "frontend/LoopFrontEnd.h"

#include <algorithm>

void LoopFrontEnd::Post(std::function<void()> task) {
  // Notified under the lock: the loop may end and its owner go away as soon
  // as the task has run.
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  changed_.notify_all();
}

void LoopFrontEnd::Invoke(std::function<void()> task) {
  if (OnMainThread()) {
    RunPending();
    task();
    return;
  }
  InvokeCall call(std::move(task));
  LoopFrontEnd::Post(call.Task());
  call.Wait();
}

void LoopFrontEnd::Wake() {
  std::lock_guard lock(mutex_);
  // Kept until the loop looks: a wake that comes before the loop waits is
  // not lost.
  woken_ = true;
  changed_.notify_all();
}

void LoopFrontEnd::RunPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  for (auto& task : batch) RunTaskReportingErrors(task);
}

void LoopFrontEnd::ServeTasks(std::chrono::milliseconds wait) {
  {
    std::unique_lock lock(mutex_);
    if (tasks_.empty()) changed_.wait_for(lock, wait, [this] { return !tasks_.empty(); });
  }
  RunPending();
}

bool LoopFrontEnd::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    RunPending();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (!tasks_.empty()) continue;
    if (woken_) {
      woken_ = false;
      continue;
    }
    // `done` may turn true on another thread without a task: look again now and then.
    auto wake = polling_ ? std::min(deadline, std::chrono::steady_clock::now() + *polling_) : deadline;
    changed_.wait_until(lock, wake, [this] { return !tasks_.empty() || woken_; });
    woken_ = false;
    if (std::chrono::steady_clock::now() >= deadline && tasks_.empty()) {
      lock.unlock();
      return done();
    }
  }
}
