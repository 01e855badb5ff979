// Drives the address parsers with arbitrary text: the stream address that the
// start action parses (with "https://" for a station over TLS) and the
// playlist address that the resolver parses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/PlaylistParser.h"
#include "engine/StreamAddress.h"
#include "net/HostPort.h"
#include "text/TextUtil.h"

namespace {

std::string Format(const StreamAddressParts& parts) {
  return (parts.secure ? std::string(kHttpsScheme) : std::string()) + parts.host + ":" + std::to_string(*parts.port) +
         "/" + parts.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const StreamAddressParts parts = SplitStreamAddress(text);
  // A colon stays in the host only within the brackets of an IPv6 literal.
  if (parts.host.find('/') != std::string::npos) __builtin_trap();
  if (Contains(parts.host, ":") && !StartsWith(parts.host, "[")) __builtin_trap();
  if (parts.secure != HasHttpsScheme(WithoutHttpScheme(text))) __builtin_trap();
  // Written out again, an address reads the same (unless its path holds an
  // "http://" in any letter case, which reading removes).
  if (parts.port && !Contains(LowerCase(parts.path), "http://")) {
    const StreamAddressParts again = SplitStreamAddress(Format(parts));
    if (again.secure != parts.secure || again.host != parts.host || again.port != parts.port ||
        again.path != parts.path)
      __builtin_trap();
  }

  if (std::optional<PlaylistTarget> target = ParsePlaylistAddress(text)) {
    if (target->Host.find('/') != std::string::npos) __builtin_trap();
    const std::string request = PlaylistRequest(*target);
    if (request.rfind("GET /", 0) != 0) __builtin_trap();
    const std::string referer = std::string("\r\nReferer: ") + (target->Secure ? "https://" : "http://");
    if (request.find(referer) == std::string::npos) __builtin_trap();
  }
  return 0;
}
