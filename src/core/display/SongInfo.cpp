#include "display/SongInfo.h"

#include <string_view>
#include <utility>

#include "text/FileNames.h"
#include "text/Format.h"
#include "text/TextUtil.h"

namespace {

// The name of a file without its folder.
std::string_view NamePart(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A count with its size in words: "8192 (8.00 KBytes)".
std::string CountAndSize(int32_t bytes) { return std::to_string(bytes) + " (" + ConvertBytesTo(bytes) + ")"; }

}  // namespace

std::string AudioFormatText(const RecordingSnapshot& state) {
  if (state.Codec.empty()) return "";
  return state.Codec + ", " + std::to_string(state.SampleRate) + " Hz, " + std::to_string(state.Channels) +
         (state.Channels == 1 ? " channel" : " channels");
}

std::string SongInfoText(const RecordingSnapshot& state, TDateTime now) {
  if (!state.IsConnected) return kNoMetaData;
  const std::string_view file = NamePart(state.FileName);
  std::string format = UpperCase(ExtractFileExt(file));
  if (!format.empty()) format.erase(0, 1);  // the dot

  const std::pair<std::string_view, std::string> lines[] = {
      {"Stream Name: \t\t", state.StreamName},
      {"Stream Address: \t", state.Host},
      {"Stream Type: \t\t", state.ContentType},
      {"Stream Genre: \t\t", state.Genre},
      {"Stream Server: \t\t", state.ServerInfo},
      {"Bitrate: \t\t", state.Bitrate + " kbps"},
      {"Current Song: \t\t", state.CurrentTitle},
      {"Song Length: \t\t", FormatDuration(now - state.StartTime - state.SongStart, true)},
      {"Destination File: \t", std::string(file)},
      {"File Format: \t\t", format},
      {"", ""},
      {"Metadata Interval: \t", CountAndSize(state.MetaInterval)},
      {"Metadata Received: \t", CountAndSize(state.MetaBytes)},
  };
  const std::string audio = AudioFormatText(state);
  std::string text;
  text.reserve(512);
  for (const auto& [label, value] : lines) {
    if (&label != &lines[0].first) text.append("\r\n");
    text.append(label).append(value);
    if (!audio.empty() && label == std::string_view("File Format: \t\t")) text.append("\r\nAudio: \t\t\t").append(audio);
  }
  return text;
}
