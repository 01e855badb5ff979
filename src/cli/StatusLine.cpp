#include "StatusLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "TerminalText.h"
#include "text/Format.h"

namespace {

constexpr const char* kSeparator = " | ";

// Hours are not wrapped at a day: recordings run that long.
std::string ElapsedText(TDateTime days) {
  auto seconds = static_cast<long long>(std::max(0.0, std::floor(days * 86400.0)));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buffer;
}

}  // namespace

std::string StatusLineText(const RecordingSnapshot& state, const std::string& status, TDateTime now,
                           size_t width) {
  if (!state.IsConnected) return FitToWidth(PrintableText(status), width);
  // The title of the state, not the latest text: a new title's text may come
  // a moment before the state has it.
  std::string text = PrintableText(state.Songs.empty() ? status : state.CurrentTitle);
  std::string elapsed = ElapsedText(now - state.StartTime);
  std::string bytes = ConvertBytesTo(static_cast<double>(state.TotalRead));
  double seconds = (now - state.StartTime) * 86400.0;
  std::string rate = ConvertBytesTo(static_cast<double>(state.TotalRead) / std::max(seconds, 1.0)) + "/s";
  size_t count = state.Songs.size();
  std::string songs = std::to_string(count) + (count == 1 ? " song" : " songs");
  // A narrower terminal drops the rate first, then the word, the bytes and
  // the songs, until kTextRoom characters are left for the text: the same
  // fields for every text, so that the line does not jump.
  constexpr size_t kTextRoom = 20;
  const std::vector<std::vector<std::string>> layouts = {
      {"Recording " + elapsed, bytes, rate, songs},
      {"Recording " + elapsed, bytes, songs},
      {elapsed, bytes, songs},
      {elapsed, songs},
      {elapsed},
  };
  size_t textRoom = text.empty() ? 0 : CharacterCount(kSeparator) + kTextRoom;
  std::string line;
  for (const auto& fields : layouts) {
    line.clear();
    for (const std::string& field : fields) line += (line.empty() ? "" : kSeparator) + field;
    if (CharacterCount(line) + textRoom <= width) break;
  }
  if (!text.empty()) line += kSeparator + text;
  return FitToWidth(line, width);
}

std::string SongLineText(const RecordingSnapshot& state, size_t index, TDateTime now) {
  const TSong& song = state.Songs.at(index);
  // The last entry holds the length of the one before it until the next title comes.
  std::string length = index + 1 == state.Songs.size() ? ElapsedText(now - state.StartTime - state.SongStart)
                                                       : song.Duration.substr(0, song.Duration.find(','));
  std::string line = "  " + std::to_string(index + 1) + ". " + PrintableText(song.Title);
  if (!length.empty()) line += " (" + length + ")";
  return line;
}
