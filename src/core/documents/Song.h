#pragma once
// One announced song of a recording, as the song list of the recording state
// keeps it and the documents list it.

#include <optional>
#include <string>
#include <vector>

#include "text/Clock.h"

struct TSong {
  std::string Title;      // at most 255 bytes
  std::string Duration;   // "hh:nn:ss,zzz", at most 16 bytes
  std::string IndexTime;  // "mm:ss:00", at most 16 bytes
  // The file the song's audio went to, without its folder: in a split
  // recording the song's own file, numbered when its name was taken; else
  // the recording's one file.
  std::string FileName = {};
  // The song's length as its audio plays it, when the stream's own clock
  // gives it (the granule positions of an Ogg stream); the documents prefer
  // it to Duration and to the time since the song began.
  std::optional<TDateTime> ExactLength = {};
};

using TSongs = std::vector<TSong>;
