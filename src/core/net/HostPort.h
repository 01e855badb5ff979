#pragma once
// The host part of an address ("host" or "host:port") split at its first ":".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct HostAndPort {
  std::string host;
  std::optional<std::string> port;  // the text after the first ":", when there is one
};

HostAndPort SplitHostPort(std::string_view hostPart);

// A port text read as a decimal number within 32 bits; nothing otherwise.
std::optional<int32_t> ParsePortNumber(std::string_view text);
