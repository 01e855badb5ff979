#pragma once
// A stream address as the address box holds it: host, optional port,
// optional path, and "https://" in front for a station served over TLS. A
// plain address carries no scheme ("http://" is removed wherever an address
// is taken in); "https://" is kept, since it is what tells the two apart.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int32_t kHttpPort = 80;
inline constexpr int32_t kHttpsPort = 443;

struct StreamAddressParts {
  bool secure = false;  // the address began with "https://"
  std::string host;
  std::optional<int32_t> port;  // the default of the scheme without one; nothing when it is not a number
  std::string path;             // without its leading "/"
};

// Splits an address such as host:8000/path, https://host/path or
// [::1]:8000/path, with every "http://" removed first; schemes are matched in
// any letter case. Does no I/O and touches no state.
StreamAddressParts SplitStreamAddress(std::string_view address);

// The parts of an address that a recording can be started with: none when
// its port is not a number.
std::optional<StreamAddressParts> ParseStreamAddress(std::string_view address);
