#include "documents/CueSheet.h"

#include <cstdio>
#include <string>

#include "documents/DocumentFile.h"
#include "text/FileNames.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string TrackNumber(size_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02zu", n);
  return text;
}

}  // namespace

std::optional<std::string> WriteCueSheet(const RecordingRecord& record) {
  if (!record.createCUE) return std::nullopt;

  std::string sheet;
  auto line = [&sheet](std::string_view text) {
    sheet.append(text);
    sheet.append(kLineEnd);
  };
  line("FILE \"" + record.fileName + "\" " + record.extension);
  line("TITLE \"" + record.streamName + "\"");
  line("PERFORMER \"VA - " + record.genre + "\"");
  for (size_t i = 0; i < record.songs.size(); ++i) {
    const std::string& title = record.songs[i].Title;
    size_t dash = title.find(" - ");
    std::string artist = dash == std::string::npos ? "" : title.substr(0, dash);
    std::string song = dash == std::string::npos ? title : title.substr(dash + 3);
    line("  TRACK " + TrackNumber(i + 1) + " AUDIO");
    line("    TITLE \"" + song + "\"");
    line("    PERFORMER \"" + artist + "\"");
    line("    INDEX 01 " + (i == 0 ? std::string("00:00:00") : record.songs[i].IndexTime));
  }
  return WriteDocument(JoinPath(record.saveFolder, CueFileNameFor(record.fileName)), sheet);
}
