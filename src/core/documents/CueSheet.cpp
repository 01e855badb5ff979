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
  size_t track = 0;
  for (const TSong& entry : record.songs) {
    // A recording into one file goes on in a new one when the stream's type
    // changes; each file's sheet lists the songs that began in it.
    if (!record.splitFiles && !entry.FileName.empty() && entry.FileName != record.fileName) continue;
    const std::string& title = entry.Title;
    size_t dash = title.find(" - ");
    std::string artist = dash == std::string::npos ? "" : title.substr(0, dash);
    std::string song = dash == std::string::npos ? title : title.substr(dash + 3);
    ++track;
    line("  TRACK " + TrackNumber(track) + " AUDIO");
    line("    TITLE \"" + song + "\"");
    line("    PERFORMER \"" + artist + "\"");
    line("    INDEX 01 " + (track == 1 ? std::string("00:00:00") : entry.IndexTime));
  }
  return WriteRecordingDocument(record, JoinPath(record.saveFolder, CueFileNameFor(record.fileName)), sheet);
}
