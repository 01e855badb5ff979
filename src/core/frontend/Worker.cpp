#include "frontend/Worker.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "frontend/TaskQueue.h"

namespace {

std::mutex registryMutex;
std::vector<std::shared_ptr<Worker>> registry;
std::atomic<bool> shutDown{false};
thread_local Worker* currentWorker = nullptr;

std::vector<std::shared_ptr<Worker>> Snapshot() {
  std::lock_guard lock(registryMutex);
  return registry;
}

}  // namespace

Worker::Worker(std::string kind) : kind_(std::move(kind)) {}

Worker::~Worker() {
  // Reached only after the join; a thread still running here would be a bug
  // worse than a wait.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    Cancel();
    thread_.join();
  }
}

std::shared_ptr<Worker> Worker::Start(std::string kind, Body body) {
  if (shutDown) return nullptr;
  std::shared_ptr<Worker> worker(new Worker(std::move(kind)));
  {
    std::lock_guard lock(registryMutex);
    registry.push_back(worker);
  }
  try {
    worker->thread_ = std::thread(&Worker::Run, worker.get(), std::move(body));
  } catch (const std::system_error&) {
    std::lock_guard lock(registryMutex);
    registry.erase(std::find(registry.begin(), registry.end(), worker));
    return nullptr;
  }
  return worker;
}

void Worker::Run(Body body) {
  currentWorker = this;
  SetCurrentConsoleChannel(&channel_);
  RunTaskReportingErrors([&] { body(*this); });
  ended_ = true;
  // Wakes a shutdown that serves tasks, and joins this thread soon.
  TheTaskQueue().Post(JoinEndedWorkers);
}

void Worker::Cancel() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_.exchange(true)) return;
    hook = cancelHook_;
    wake_.notify_all();
  }
  if (hook) hook();
}

void Worker::SetCancelHook(std::function<void()> hook) {
  {
    std::lock_guard lock(mutex_);
    if (!cancelled_) {
      cancelHook_ = std::move(hook);
      return;
    }
  }
  if (hook) hook();
}

bool Worker::SleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, duration, [this] { return cancelled_.load(); });
}

Worker* CurrentWorker() { return currentWorker; }

int RunningWorkers(std::string_view kind) {
  std::lock_guard lock(registryMutex);
  return static_cast<int>(std::count_if(registry.begin(), registry.end(), [&](const auto& worker) {
    return kind.empty() || worker->Kind() == kind;
  }));
}

void JoinEndedWorkers() {
  std::vector<std::shared_ptr<Worker>> ended;
  {
    std::lock_guard lock(registryMutex);
    auto split = std::stable_partition(registry.begin(), registry.end(),
                                       [](const auto& worker) { return !worker->Ended(); });
    ended.assign(split, registry.end());
    registry.erase(split, registry.end());
  }
  for (auto& worker : ended)
    if (worker->thread_.joinable()) worker->thread_.join();
}

void ShutdownWorkers() {
  shutDown = true;
  for (auto& worker : Snapshot()) worker->Cancel();
  while (RunningWorkers() > 0) {
    TheTaskQueue().ServeTasks(std::chrono::milliseconds(50));
    JoinEndedWorkers();
  }
  // What the workers handed over last (their final console texts).
  TheTaskQueue().ServeTasks(std::chrono::milliseconds(0));
}

bool WorkersShutDown() { return shutDown; }
void ReopenWorkers() { shutDown = false; }
