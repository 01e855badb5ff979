#pragma once
// The ripped-songs window: its grid of songs from one copy of the recording
// state, and the file that a row of it names.

#include <optional>
#include <string>
#include <vector>

#include "documents/RecordingRecord.h"
#include "engine/RecordingSnapshot.h"

struct SongGridRow {
  std::string title;   // the number, ". " and the title
  std::string length;  // "hh:nn:ss"; the last row's counts up while it records
};

// One row per song of the recording; nothing while no recording is
// connected, so that the grid keeps showing the last recording's rows.
std::optional<std::vector<SongGridRow>> SongGridRows(const RecordingSnapshot& state, TDateTime now);

// The file to open for row `row` of a grid built from `shown`, judged by the
// recording's state now (`current`, and `recording` while it runs or
// finishes): the song's file in the folder the recording's songs went to.
// Nothing for the song still being recorded, for a row of a recording that
// has been replaced since, or for a song without a file name.
std::optional<std::string> SongFileToOpen(const RecordingSnapshot& shown, size_t row,
                                          const RecordingRecord& current, bool recording);
