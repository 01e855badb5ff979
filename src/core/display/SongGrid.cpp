#include "display/SongGrid.h"

#include "text/FileNames.h"

std::optional<std::vector<SongGridRow>> SongGridRows(const RecordingSnapshot& state, TDateTime now) {
  if (!state.IsConnected) return std::nullopt;
  std::vector<SongGridRow> rows;
  rows.reserve(state.Songs.size());
  for (size_t r = 0; r < state.Songs.size(); ++r) {
    const TSong& song = state.Songs[r];
    SongGridRow row;
    row.title.reserve(song.Title.size() + 8);
    row.title.append(std::to_string(r + 1)).append(". ").append(song.Title);
    const size_t comma = song.Duration.find(',');
    if (comma != std::string::npos) row.length = song.Duration.substr(0, comma);
    rows.push_back(std::move(row));
  }
  if (!rows.empty()) rows.back().length = FormatDuration(now - state.StartTime - state.SongStart, false);
  return rows;
}

std::optional<std::string> SongFileToOpen(const RecordingSnapshot& shown, size_t row,
                                          const RecordingRecord& current, bool recording) {
  if (row >= shown.Songs.size() || row >= current.songs.size()) return std::nullopt;
  if (current.recordingNumber != shown.RecordingNumber) return std::nullopt;
  if (recording && row + 1 == current.songs.size()) return std::nullopt;
  const TSong& song = current.songs[row];
  if (song.FileName.empty() || song.FileName != shown.Songs[row].FileName) return std::nullopt;
  const bool ownFolder = current.splitFiles && current.newFolder;
  return JoinPath(ownFolder ? JoinPath(current.saveFolder, current.folderName) : current.saveFolder, song.FileName);
}
