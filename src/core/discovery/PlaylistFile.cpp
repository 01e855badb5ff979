#include "discovery/PlaylistFile.h"

#include <system_error>
#include <utility>

#include "sys/FileIo.h"
#include "text/TextUtil.h"

std::optional<PlaylistKind> PlaylistFileKind(const std::string& path, const std::string& content) {
  const std::string name = LowerCase(path);
  if (EndsWith(name, ".pls")) return PlaylistKind::PLS;
  if (EndsWith(name, ".m3u")) return PlaylistKind::M3U;
  if (EndsWith(name, ".xspf")) return PlaylistKind::XSPF;
  // The first signs of the content, after a byte order mark and blanks.
  std::string start = LowerCase(content.substr(0, 512));
  if (StartsWith(start, "\xEF\xBB\xBF")) start.erase(0, 3);
  start = Trim(start);
  if (StartsWith(start, "[playlist]")) return PlaylistKind::PLS;
  if (StartsWith(start, "#extm3u")) return PlaylistKind::M3U;
  if ((StartsWith(start, "<?xml") || StartsWith(start, "<playlist")) && Contains(start, "<playlist"))
    return PlaylistKind::XSPF;
  return std::nullopt;
}

PlaylistFileAddress FirstAddressOfPlaylistFile(const std::string& path) {
  std::optional<std::string> content;
  try {
    content = ReadRegularFile(path, kMaxPlaylistBodyBytes);
  } catch (const std::system_error& error) {
    return {std::nullopt, path + ": " + error.code().message() + "."};
  }
  if (!content) return {std::nullopt, path + ": No such file or directory."};
  const std::optional<PlaylistKind> kind = PlaylistFileKind(path, *content);
  if (!kind) return {std::nullopt, path + ": not a .pls, .m3u or .xspf playlist."};
  std::optional<std::string> address = FirstPlaylistAddress(*kind, *content);
  // A plain M3U list yields its last line, which in a list without entries
  // is a comment ("#EXTM3U").
  if (address && StartsWith(*address, "#")) address.reset();
  if (!address) return {std::nullopt, path + ": No stream address was found in the playlist."};
  return {std::move(address), ""};
}
