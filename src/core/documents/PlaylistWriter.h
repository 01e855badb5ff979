#pragma once
// The playlist of the recording just ended. Nothing when it was written;
// otherwise the text for the console line.

#include <optional>
#include <string>

#include "documents/RecordingRecord.h"

inline constexpr const char* kPlaylistNotCreated = "Playlist was not created!";

std::optional<std::string> CreatePLSPlaylist(const RecordingRecord& record);
std::optional<std::string> CreateM3UPlaylist(const RecordingRecord& record);
