#pragma once
// The stations' icons for a front end's result list, fetched when it asks
// for them (the rows it shows), a few at a time, each on a worker of its own,
// and cut off at kMaxFaviconBytes. The bytes are handed over as they came:
// decoding them (with a limit on the image's size) is the front end's.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

class Worker;

inline constexpr size_t kMaxFaviconBytes = 256 * 1024;
inline constexpr size_t kFaviconWorkers = 4;

// The icon at `url` (http or https); empty when there is none to be had: no
// usable address, no answer, an error status, a web page, more than
// kMaxFaviconBytes. Blocks; any thread. On a worker, a cancel ends it at once.
std::string FetchFavicon(std::string_view url);

class FaviconFetcher {
 public:
  // `done` gets each icon on the main thread, also an empty one.
  using Done = std::function<void(const std::string& url, const std::string& bytes)>;

  explicit FaviconFetcher(Done done, size_t workers = kFaviconWorkers);
  // Cancels the icons being fetched and drops the ones that wait.
  ~FaviconFetcher();
  FaviconFetcher(const FaviconFetcher&) = delete;
  FaviconFetcher& operator=(const FaviconFetcher&) = delete;

  // Queues the icon; one asked for again while it waits or is fetched is
  // fetched once. Main thread.
  void Fetch(const std::string& url);
  // Drops the icons that wait and cancels the ones being fetched (a new
  // search). Main thread.
  void CancelAll();
  // Icons asked for whose `done` has not run yet. Main thread.
  size_t Pending() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};
