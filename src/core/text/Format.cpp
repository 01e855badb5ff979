#include "text/Format.h"

#include <cmath>
#include <cstdio>

#include "text/TextUtil.h"

namespace {

// value / 2^shift with two decimals, an exact half rounded away from zero.
std::string TwoDecimals(double value, int shift) {
  char buffer[64];
  if (value == std::floor(value) && value < 0x1p63) {
    // Whole byte counts divide exactly, so round in integers.
    unsigned __int128 scaled = static_cast<unsigned __int128>(value) * 100u;
    unsigned __int128 unit = static_cast<unsigned __int128>(1) << shift;
    unsigned __int128 hundredths = scaled >> shift;
    if ((scaled & (unit - 1)) * 2 >= unit) ++hundredths;
    std::snprintf(buffer, sizeof buffer, "%llu.%02u", static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned>(hundredths % 100));
    return buffer;
  }
  long double scaled = std::ldexp(static_cast<long double>(value), -shift) * 100.0L;
  // Judge the half on 18 significant digits, as a decimal reading of the value would.
  std::snprintf(buffer, sizeof buffer, "%.17Le", scaled);
  long double decimal = std::strtold(buffer, nullptr);
  long double hundredths = std::floor(decimal + 0.5L);
  std::snprintf(buffer, sizeof buffer, "%.2Lf", hundredths / 100.0L);
  return buffer;
}

}  // namespace

std::string ConvertBytesTo(double value) {
  double v = std::fabs(value);
  if (v == 0 || std::isnan(v)) return "0 Byte";
  if (v < 1024) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return std::string(buffer) + " Bytes";
  }
  static constexpr const char* kUnits[] = {" KBytes", " MBytes", " GBytes", " TBytes", " PBytes"};
  for (int index = 0; index < 5; ++index) {
    int shift = 10 * (index + 1);
    if (v < std::ldexp(1.0, shift + 10)) return TwoDecimals(v, shift) + kUnits[index];
  }
  return "-- INF --";
}
