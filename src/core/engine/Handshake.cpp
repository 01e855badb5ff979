#include "engine/Handshake.h"

#include "text/TextUtil.h"
#include "config/Version.h"

std::string ExtensionOfContentType(std::string_view contentType) {
  std::string type = Trim(contentType);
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

// The number after `key` in "key=number;..." or nothing when the key is absent.
std::optional<int64_t> AudioInfoNumber(std::string_view line, std::string_view key) {
  size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + key.size());
  std::string number = Trim(rest.substr(0, rest.find(';')));
  auto value = ParseDecimal(number);
  if (!value || *value < 0)
    throw HeaderError(HeaderError::Kind::AudioInfo, "Invalid ice-audio-info value: " + number);
  return value;
}

// The stream's rate in kbit/s: the announced bit rate when the line has one,
// else the rate of 16-bit PCM at that sample rate and channel count.
std::string BitrateFromAudioInfo(std::string_view line) {
  auto sampleRate = AudioInfoNumber(line, "samplerate=");
  auto channels = AudioInfoNumber(line, "channels=");
  if (auto bitrate = AudioInfoNumber(line, "bitrate=")) return CutUtf8(std::to_string(*bitrate), 12);
  int64_t kbps = *sampleRate * (channels ? *channels : 2) * 16 / 1000;
  return CutUtf8(std::to_string(kbps), 12);
}

}  // namespace

HeaderLine ParseHeaderLine(std::string_view rawLine) {
  std::string line = ToUtf8(rawLine);
  HeaderLine result;
  if (StartsWith(line, "icy-metaint:")) {
    std::string text = ValueOf(line, "icy-metaint:");
    auto value = ParseDecimal(text);
    if (!value || *value < 0 || *value > kMaxMetaInterval)
      throw HeaderError(HeaderError::Kind::MetaInterval, "Invalid icy-metaint: " + CutUtf8(text, 64));
    result.metaInterval = static_cast<int32_t>(*value);
  }
  if (StartsWith(line, "icy-description:")) result.description = ValueOf(line, "icy-description:");
  if (StartsWith(line, "ice-audio-info: samplerate=")) result.bitrateFromAudioInfo = BitrateFromAudioInfo(line);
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
