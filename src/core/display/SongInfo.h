#pragma once
// The statistics window's song information: what is known about the stream
// and the song being recorded, from one copy of the recording state.

#include <string>

#include "engine/RecordingSnapshot.h"

inline constexpr const char* kNoMetaData = "No MetaData!";

// The lines, separated by CR LF (the last has no line end); "No MetaData!"
// alone while no recording is connected. `now` times the current song. An
// Ogg stream's codec, rate and channels follow the file format.
std::string SongInfoText(const RecordingSnapshot& state, TDateTime now);

// "Vorbis, 44100 Hz, 2 channels"; empty for a stream without a known codec.
std::string AudioFormatText(const RecordingSnapshot& state);
