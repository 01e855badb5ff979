#pragma once
// Bytes of an endless repetition of `period`, from stream offset `offset`.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace station {

inline std::string PeriodicBytes(std::string_view period, uint64_t offset, size_t count) {
  std::string out;
  out.reserve(count);
  while (count > 0) {
    const size_t at = offset % period.size();
    const size_t n = std::min<uint64_t>(count, period.size() - at);
    out.append(period.substr(at, n));
    offset += n;
    count -= n;
  }
  return out;
}

}  // namespace station
