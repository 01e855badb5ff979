#pragma once
// Tags a finished song file of a split recording (ID3v1 at its end, then an
// ID3v2.3 tag in front). `fileName` is the song's file name without folder.
// False when the ID3v1 tag could not be written; the ID3v2 result is ignored.

#include <string>

bool TagFinishedFile(const std::string& path, const std::string& fileName);
