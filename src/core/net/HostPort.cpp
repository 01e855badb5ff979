#include "net/HostPort.h"

#include <cstdint>
#include <limits>

#include "text/TextUtil.h"

std::string WithoutHttpScheme(std::string_view address) {
  std::string text = ReplaceAllIgnoringCase(address, kHttpScheme, "");
  if (HasHttpsScheme(text)) text.replace(0, kHttpsScheme.size(), kHttpsScheme);
  return text;
}

bool HasHttpsScheme(std::string_view address) {
  return LowerCase(address.substr(0, kHttpsScheme.size())) == kHttpsScheme;
}

HostAndPort SplitHostPort(std::string_view hostPart) {
  const size_t close = StartsWith(hostPart, "[") ? hostPart.find(']') : std::string_view::npos;
  if (close != std::string_view::npos) {
    // The colons inside the brackets belong to the address. Anything but a
    // ":" after them makes a port text that is no number.
    std::string host(hostPart.substr(0, close + 1));
    std::string_view rest = hostPart.substr(close + 1);
    if (rest.empty()) return {std::move(host), std::nullopt};
    return {std::move(host), std::string(rest.front() == ':' ? rest.substr(1) : hostPart.substr(close))};
  }
  size_t colon = hostPart.find(':');
  if (colon == std::string_view::npos) return {std::string(hostPart), std::nullopt};
  return {std::string(hostPart.substr(0, colon)), std::string(hostPart.substr(colon + 1))};
}

std::string UnbracketedHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

std::optional<int32_t> ParsePortNumber(std::string_view text) {
  std::optional<int64_t> port = ParseDecimal(text);
  if (!port || *port < std::numeric_limits<int32_t>::min() || *port > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*port);
}
