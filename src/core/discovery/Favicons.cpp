#include "discovery/Favicons.h"

#include "discovery/RadioBrowser.h"
#include "discovery/WebFetch.h"
#include "frontend/TaskQueue.h"
#include "frontend/Worker.h"
#include "text/TextUtil.h"

// Main thread only; the workers hold it only to hand it back.
struct FaviconFetcher::State {
  Done done;
  size_t workers = kFaviconWorkers;
  uint64_t generation = 0;  // changes with each CancelAll
  std::deque<std::string> waiting;
  std::map<std::string, std::shared_ptr<Worker>> running;
  std::set<std::string> asked;  // waiting or running
};

namespace {

void Pump(const std::shared_ptr<FaviconFetcher::State>& state) {
  while (state->running.size() < state->workers && !state->waiting.empty()) {
    std::string url = std::move(state->waiting.front());
    state->waiting.pop_front();
    std::weak_ptr<FaviconFetcher::State> weak = state;
    const uint64_t generation = state->generation;
    std::shared_ptr<Worker> worker =
        Worker::Start(kRadioBrowserWorkerKind, [weak, url, generation](Worker& worker) {
          std::string bytes = FetchFavicon(url);
          if (worker.Cancelled()) return;
          TheTaskQueue().Post([weak, url, generation, bytes = std::move(bytes)] {
            std::shared_ptr<FaviconFetcher::State> state = weak.lock();
            if (!state || state->generation != generation) return;
            state->running.erase(url);
            state->asked.erase(url);
            Pump(state);
            state->done(url, bytes);
          });
        });
    if (!worker) {
      // The engine is shut down: nothing more is fetched.
      state->waiting.clear();
      state->asked.clear();
      return;
    }
    state->running[url] = std::move(worker);
  }
}

}  // namespace

std::string FetchFavicon(std::string_view url) {
  std::optional<WebTarget> target = ParseWebUrl(url);
  if (!target) return {};
  WebAnswer answer = FetchWeb(*target, WebFetchLimits{kMaxFaviconBytes, true, "image/*"});
  if (answer.Failure != DirectoryFailure::None || StartsWith(answer.ContentType, "text/html")) return {};
  return std::move(answer.Body);
}

FaviconFetcher::FaviconFetcher(Done done, size_t workers) : state_(std::make_shared<State>()) {
  state_->done = std::move(done);
  state_->workers = workers > 0 ? workers : 1;
}

FaviconFetcher::~FaviconFetcher() { CancelAll(); }

void FaviconFetcher::Fetch(const std::string& url) {
  if (!state_->asked.insert(url).second) return;
  state_->waiting.push_back(url);
  Pump(state_);
}

void FaviconFetcher::CancelAll() {
  ++state_->generation;
  for (auto& [url, worker] : state_->running) worker->Cancel();
  state_->running.clear();
  state_->waiting.clear();
  state_->asked.clear();
}

size_t FaviconFetcher::Pending() const { return state_->asked.size(); }
