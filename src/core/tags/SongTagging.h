#pragma once
// Tags a finished song file of a split recording: ID3v1 at its end, then an
// ID3v2.3 tag in front.

#include <cstdint>
#include <optional>
#include <string>

// The comment that every tagged song carries.
inline constexpr const char* kRippedComment = "Ripped with Airwavebottler";

struct FinishedSong {
  std::string path;      // the file to tag
  std::string fileName;  // its name without folder, which the tags' artist and song come from
  std::string extension;
  std::string streamName;
  std::string genre;
  int32_t trackNumber = 0;
};

// Nothing when the ID3v1 tag was written, else the failure's message naming
// the file. The ID3v2 result is ignored: the song keeps its ID3v1 tag.
std::optional<std::string> TagFinishedFile(const FinishedSong& song);
