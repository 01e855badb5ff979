#pragma once
// A playlist file on this machine, as a desktop hands the program one it
// opens with it (a downloaded .pls, .m3u or .xspf): the stream address that
// it names first, read by the same rules as a playlist fetched from a server.

#include <optional>
#include <string>

#include "discovery/PlaylistParser.h"

// The playlist's kind by the file's extension (.pls, .m3u, .xspf, any letter
// case); without one of them, by the content's first signs ("[playlist]",
// an XSPF <playlist> element, "#EXTM3U"); nothing when neither tells.
std::optional<PlaylistKind> PlaylistFileKind(const std::string& path, const std::string& content);

struct PlaylistFileAddress {
  std::optional<std::string> address;  // the first stream address that the file names
  std::string problem;                 // why there is none
};

// Reads at most kMaxPlaylistBodyBytes of a regular file (never a FIFO or a
// device) and picks its first stream address.
PlaylistFileAddress FirstAddressOfPlaylistFile(const std::string& path);
