// Drives the playlist parsers with arbitrary bytes: the first byte picks the
// playlist kind, the rest is the body (and, for the address and status-line
// parsers, the text).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "discovery/PlaylistResolver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto kind = static_cast<PlaylistKind>(data[0] % 3);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::vector<std::string> addresses = ParsePlaylistBody(kind, text);
  if (addresses.size() > kMaxPlaylistAddresses) __builtin_trap();
  for (const std::string& address : addresses) {
    // Addresses are never empty and never span lines.
    if (address.empty() || address.find('\n') != std::string::npos) __builtin_trap();
  }

  if (std::optional<PlaylistTarget> target = ParsePlaylistAddress(text)) {
    if (target->Host.find('/') != std::string::npos) __builtin_trap();
    if (PlaylistRequest(*target).rfind("GET /", 0) != 0) __builtin_trap();
  }
  PlaylistStatusCode(text);
  return 0;
}
