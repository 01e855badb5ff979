#include "text/Clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

std::mutex clockMutex;
std::function<TDateTime()> testClock;
std::function<TDateTime()> testMonotonicClock;

// Days from 0001-03-01 style civil calendar helpers (Howard Hinnant's algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t year = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(year + (m <= 2));
}


// The test's clock when one is set, else the system's.
TDateTime Reading(const std::function<TDateTime()>& test, TDateTime (*system)()) {
  {
    std::lock_guard lock(clockMutex);
    if (test) return test();
  }
  return system();
}

}  // namespace

TDateTime Now() { return Reading(testClock, SystemNow); }

TDateTime SystemNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return static_cast<double>(ms + static_cast<int64_t>(local.tm_gmtoff) * 1000) /
         kMillisecondsPerDay;
}

void SetClockForTesting(std::function<TDateTime()> clock) {
  std::lock_guard lock(clockMutex);
  testClock = std::move(clock);
}

TDateTime MonotonicNow() { return Reading(testMonotonicClock, SystemMonotonicNow); }

TDateTime SystemMonotonicNow() {
  using namespace std::chrono;
  const int64_t us = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<double>(us) / (kMillisecondsPerDay * 1000.0);
}

void SetMonotonicClockForTesting(std::function<TDateTime()> clock) {
  std::lock_guard lock(clockMutex);
  testMonotonicClock = std::move(clock);
}

DateTimeParts SplitDateTime(TDateTime stamp) {
  auto ms = static_cast<int64_t>(std::llround(stamp * kMillisecondsPerDay));
  int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
  int64_t rest = ms - days * 86400000;
  DateTimeParts parts{};
  CivilFromDays(days, parts.year, parts.month, parts.day);
  parts.hour = static_cast<int>(rest / 3600000);
  parts.minute = static_cast<int>(rest / 60000 % 60);
  parts.second = static_cast<int>(rest / 1000 % 60);
  parts.millisecond = static_cast<int>(rest % 1000);
  return parts;
}

TDateTime MakeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int millisecond) {
  int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  return static_cast<double>(days) + static_cast<double>(ms) / kMillisecondsPerDay;
}

std::string FormatDateTime(TDateTime stamp, char dateTimeSeparator, char timeSeparator) {
  DateTimeParts p = SplitDateTime(stamp);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d%c%02d%c%02d%c%02d", p.year, p.month, p.day,
                dateTimeSeparator, p.hour, timeSeparator, p.minute, timeSeparator, p.second);
  return buffer;
}

std::string FormatDuration(TDateTime duration, bool withMilliseconds) {
  auto ms = static_cast<int64_t>(std::llround(std::fabs(duration) * kMillisecondsPerDay));
  ms %= 86400000;
  char buffer[32];
  if (withMilliseconds)
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d,%03d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
  else
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60));
  return buffer;
}

std::string FormatIndexTime(TDateTime duration, bool withFrames) {
  char buffer[48];
  if (withFrames) {
    // A frame that starts at the index, not the one nearest to it.
    constexpr double kFramesPerDay = 86400.0 * 75.0;
    const auto frames = static_cast<int64_t>(std::floor(std::fabs(duration) * kFramesPerDay + 1e-6));
    std::snprintf(buffer, sizeof buffer, "%02lld:%02d:%02d", static_cast<long long>(frames / (75 * 60)),
                  static_cast<int>(frames / 75 % 60), static_cast<int>(frames % 75));
    return buffer;
  }
  auto ms = static_cast<int64_t>(std::llround(std::fabs(duration) * kMillisecondsPerDay));
  int64_t seconds = ms / 1000;
  std::snprintf(buffer, sizeof buffer, "%02lld:%02d:00", static_cast<long long>(seconds / 60),
                static_cast<int>(seconds % 60));
  return buffer;
}
