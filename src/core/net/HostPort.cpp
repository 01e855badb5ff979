#include "net/HostPort.h"

#include <cstdint>
#include <limits>

#include "text/TextUtil.h"

HostAndPort SplitHostPort(std::string_view hostPart) {
  size_t colon = hostPart.find(':');
  if (colon == std::string_view::npos) return {std::string(hostPart), std::nullopt};
  return {std::string(hostPart.substr(0, colon)), std::string(hostPart.substr(colon + 1))};
}

std::optional<int32_t> ParsePortNumber(std::string_view text) {
  std::optional<int64_t> port = ParseDecimal(text);
  if (!port || *port < std::numeric_limits<int32_t>::min() || *port > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*port);
}
