#pragma once
// One announced song of a recording, as the song list of the recording state
// keeps it and the documents list it.

#include <string>
#include <vector>

struct TSong {
  std::string Title;      // at most 255 bytes
  std::string Duration;   // "hh:nn:ss,zzz", at most 16 bytes
  std::string IndexTime;  // "mm:ss:00", at most 16 bytes
  // The file the song's audio went to, without its folder: in a split
  // recording the song's own file, numbered when its name was taken; else
  // the recording's one file.
  std::string FileName = {};
};

using TSongs = std::vector<TSong>;
