#include "documents/CueSheet.h"

#include <cstdio>
#include <string>

#include "documents/DocumentFile.h"
#include "engine/OutputFiles.h"
#include "config/Settings.h"
#include "engine/RecordingOptions.h"
#include "engine/StreamClient.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string TrackNumber(size_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02zu", n);
  return text;
}

}  // namespace

bool WriteCueSheet() {
  if (!RecordingSettings().createCUE) return true;

  const std::string fileName = StreamClient.FileName.Get();
  std::string sheet;
  auto line = [&sheet](std::string_view text) {
    sheet.append(text);
    sheet.append(kLineEnd);
  };
  line("FILE \"" + fileName + "\" " + StreamClient.Extension.Get());
  line("TITLE \"" + StreamClient.StreamName.Get() + "\"");
  line("PERFORMER \"VA - " + StreamClient.Genre.Get() + "\"");
  const TSongs songs = StreamClient.Songs.Copy();
  for (size_t i = 0; i < songs.size(); ++i) {
    const std::string& title = songs[i].Title;
    size_t dash = title.find(" - ");
    std::string artist = dash == std::string::npos ? "" : title.substr(0, dash);
    std::string song = dash == std::string::npos ? title : title.substr(dash + 3);
    line("  TRACK " + TrackNumber(i + 1) + " AUDIO");
    line("    TITLE \"" + song + "\"");
    line("    PERFORMER \"" + artist + "\"");
    line("    INDEX 01 " + (i == 0 ? std::string("00:00:00") : songs[i].IndexTime));
  }

  if (auto error = WriteDocument(JoinPath(SaveFolder(), CueFileNameFor(fileName)), sheet)) {
    StreamClient.StopReason = *error;
    return false;
  }
  return true;
}
