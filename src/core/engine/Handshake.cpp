#include "engine/Handshake.h"

#include <algorithm>

#include "text/TextUtil.h"
#include "config/Version.h"

namespace {

std::string MediaType(std::string_view contentType) { return LowerCase(Trim(contentType.substr(0, contentType.find(';')))); }

}  // namespace

bool IsOggContentType(std::string_view contentType) {
  const std::string type = MediaType(contentType);
  return type == "application/ogg" || type == "audio/ogg" || type == "video/ogg";
}

std::string ExtensionOfContentType(std::string_view contentType) {
  std::string type = MediaType(contentType);
  for (std::string_view entry : MimeTable) {
    size_t equals = entry.find('=');
    if (entry.substr(0, equals) == type) return std::string(entry.substr(equals + 1));
  }
  return "mp3";
}

bool IsAcceptedStatusLine(std::string_view line) {
  return line == "ICY 200 OK" || line == "HTTP/1.0 200 OK" || line == "HTTP/1.1 200 OK" ||
         Contains(line, "302 Found");
}

namespace {

std::string ValueOf(std::string_view line, std::string_view prefix) {
  return Trim(ReplaceAll(line, prefix, ""));
}

constexpr std::string_view kAudioInfo = "ice-audio-info:";
constexpr int64_t kMaxKbps = 999'999'999'999;

// The value of the first field `key` in "key=value;key=value", trimmed.
std::optional<std::string> AudioInfoField(std::string_view fields, std::string_view key) {
  for (const std::string& field : Explode(";", fields)) {
    std::string_view text = field;
    size_t equals = text.find('=');
    if (equals != std::string_view::npos && Trim(text.substr(0, equals)) == key)
      return Trim(text.substr(equals + 1));
  }
  return std::nullopt;
}

// A field that, when it is there, must be a whole number.
std::optional<int64_t> AudioInfoCount(std::string_view fields, std::string_view key) {
  std::optional<std::string> text = AudioInfoField(fields, key);
  if (!text) return std::nullopt;
  std::optional<int64_t> value = ParseDecimal(*text);
  if (!value || *value < 0)
    throw HeaderError(HeaderError::Kind::AudioInfo, "Invalid ice-audio-info value: " + CutUtf8(*text, 64));
  return value;
}

// 16-bit PCM in kbit/s, held at kMaxKbps without overflowing on the way.
int64_t PcmKbps(int64_t sampleRate, int64_t channels) {
  constexpr int64_t kSamplesOverMax = (kMaxKbps + 1) * 1000 / 16;
  if (channels != 0 && sampleRate > kSamplesOverMax / channels) return kMaxKbps;
  return std::min(sampleRate * channels * 16 / 1000, kMaxKbps);
}

std::string BitrateFromAudioInfo(std::string_view fields) {
  int64_t sampleRate = AudioInfoCount(fields, "samplerate").value_or(0);
  int64_t channels = AudioInfoCount(fields, "channels").value_or(2);
  std::optional<std::string> bitrateText = AudioInfoField(fields, "bitrate");
  std::optional<int64_t> bitrate = bitrateText ? ParseDecimal(*bitrateText) : std::nullopt;
  int64_t kbps = bitrate && *bitrate >= 0 ? std::min(*bitrate, kMaxKbps) : PcmKbps(sampleRate, channels);
  return std::to_string(kbps);
}

}  // namespace

HeaderLine ParseHeaderLine(std::string_view rawLine) {
  std::string line = ControlsToSpaces(ToUtf8(rawLine));
  HeaderLine result;
  if (StartsWith(line, "icy-metaint:")) {
    std::string text = ValueOf(line, "icy-metaint:");
    auto value = ParseDecimal(text);
    if (!value || *value < 0 || *value > kMaxMetaInterval)
      throw HeaderError(HeaderError::Kind::MetaInterval, "Invalid icy-metaint: " + CutUtf8(text, 64));
    result.metaInterval = static_cast<int32_t>(*value);
  }
  if (StartsWith(line, "icy-description:")) result.description = ValueOf(line, "icy-description:");
  if (StartsWith(line, "ice-audio-info: samplerate="))
    result.bitrateFromAudioInfo = BitrateFromAudioInfo(std::string_view(line).substr(kAudioInfo.size()));
  if (StartsWith(line, "Server:")) result.serverInfo = ValueOf(line, "Server:");
  if (StartsWith(line, "icy-notice2:")) result.serverInfo = ValueOf(line, "icy-notice2:");
  if (StartsWith(line, "icy-name:"))
    result.streamName = ReplaceAll(ReplaceAll(line, "icy-name:", ""), "http://", "");
  if (StartsWith(line, "icy-genre:")) result.genre = ValueOf(line, "icy-genre:");
  if (StartsWith(line, "Location:")) result.location = ValueOf(line, "Location:");
  std::string lower = LowerCase(line);
  if (StartsWith(lower, "content-type:")) result.contentType = ValueOf(lower, "content-type:");
  if (StartsWith(line, "icy-br:")) result.bitrate = CutUtf8(ValueOf(line, "icy-br:"), 12);
  return result;
}

std::string BuildStreamRequest(std::string_view host, std::string_view path,
                               std::string_view userAgent) {
  std::string request;
  request.append("GET /").append(path).append(" HTTP/1.0\r\n");
  request.append("Host: ").append(host).append("\r\n");
  request.append("Referer: ").append(host).append("\r\n");
  request.append("User-Agent: ").append(userAgent).append("\r\n");
  request.append("Accept: */*\r\n");
  request.append("Icy-MetaData:1\r\n\r\n");
  return request;
}

std::string OwnUserAgent() {
  return std::string("Airwavebottler 0.7 - by the Airwavebottler developers, ") + kHomePage;
}
