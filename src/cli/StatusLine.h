#pragma once
// The headless recorder's view of a running recording on a terminal: one
// status line rewritten in place, and a line for each finished song.

#include <cstddef>
#include <string>

#include "engine/RecordingSnapshot.h"
#include "text/Clock.h"

// "Recording 00:01:02 | 1.20 MBytes | 15.70 KBytes/s | 3 songs | title", at
// most `width` characters: on a narrow terminal with fewer figures, and the
// title cut. Before the first title the recorder's latest status text
// `status` ("Buffering 40%") stands in the title's place; before the
// connection it is all there is.
std::string StatusLineText(const RecordingSnapshot& state, const std::string& status, TDateTime now,
                           size_t width);

// "  3. Artist - Title (00:03:12)" for song `index` (0-based) of the snapshot;
// the last song's length is its time so far.
std::string SongLineText(const RecordingSnapshot& state, size_t index, TDateTime now);
