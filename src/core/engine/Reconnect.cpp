#include "engine/Reconnect.h"

#include <algorithm>
#include <atomic>

#include "text/TextUtil.h"

namespace {
std::atomic<int> firstDelayMs{2000};
// The longest pause, as a multiple of the first: 60 s after 2 s.
constexpr int64_t kLongestPauseFactor = 30;
}  // namespace

std::chrono::milliseconds ReconnectDelay(int tryNumber) {
  const int64_t first = firstDelayMs.load();
  const int doublings = std::clamp(tryNumber - 1, 0, 8);  // 2^8 is past the longest pause already
  return std::chrono::milliseconds(std::min(first << doublings, first * kLongestPauseFactor));
}

void SetReconnectDelayForTesting(int firstMs) { firstDelayMs = firstMs; }

std::string ReconnectingText(std::string_view pattern, std::chrono::milliseconds delay, int tryNumber) {
  const int64_t seconds = (delay.count() + 999) / 1000;
  return ReplaceAll(ReplaceAll(pattern, "{s}", std::to_string(seconds)), "{n}", std::to_string(tryNumber));
}
