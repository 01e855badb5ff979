#include "text/Format.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex separatorMutex;
std::string testSeparator;

// value / 2^shift in hundredths, an exact half rounded away from zero.
uint64_t Hundredths(double value, int shift) {
  if (value == std::floor(value) && value < 0x1p63) {
    // Whole byte counts divide exactly, so round in integers.
    unsigned __int128 scaled = static_cast<unsigned __int128>(value) * 100u;
    unsigned __int128 unit = static_cast<unsigned __int128>(1) << shift;
    unsigned __int128 hundredths = scaled >> shift;
    if ((scaled & (unit - 1)) * 2 >= unit) ++hundredths;
    return static_cast<uint64_t>(hundredths);
  }
  long double scaled = std::ldexp(static_cast<long double>(value), -shift) * 100.0L;
  // Judge the half on 18 significant digits, as a decimal reading of the value would.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17Le", scaled);
  return static_cast<uint64_t>(std::floor(std::strtold(buffer, nullptr) + 0.5L));
}

// Digits are written without the C library's locale and the separator put
// in afterwards, so that every figure has the same one.
std::string WithSeparator(std::string digits) {
  const size_t point = digits.find('.');
  if (point != std::string::npos) digits.replace(point, 1, DecimalSeparator());
  return digits;
}

}  // namespace

std::string DecimalSeparator() {
  {
    std::lock_guard lock(separatorMutex);
    if (!testSeparator.empty()) return testSeparator;
  }
  const char* point = std::localeconv()->decimal_point;
  return point && *point ? point : ".";
}

void SetDecimalSeparatorForTesting(std::string separator) {
  std::lock_guard lock(separatorMutex);
  testSeparator = std::move(separator);
}

std::string ConvertBytesTo(double value) {
  double v = std::fabs(value);
  if (v == 0 || std::isnan(v)) return "0 Byte";
  char buffer[64];
  if (v < 1024) {
    // The shortest general form of up to 15 significant digits.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15).ptr;
    return WithSeparator(std::string(buffer, end)) + " Bytes";
  }
  static constexpr const char* kUnits[] = {" KBytes", " MBytes", " GBytes", " TBytes", " PBytes"};
  for (int index = 0; index < 5; ++index) {
    int shift = 10 * (index + 1);
    if (v < std::ldexp(1.0, shift + 10)) {
      const uint64_t hundredths = Hundredths(v, shift);
      std::snprintf(buffer, sizeof buffer, "%llu.%02u", static_cast<unsigned long long>(hundredths / 100),
                    static_cast<unsigned>(hundredths % 100));
      return WithSeparator(buffer) + kUnits[index];
    }
  }
  return "-- INF --";
}
