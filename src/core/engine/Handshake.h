#pragma once
// The stream server's answer: which status lines are accepted, what each
// response header line means, and the file extension of a content type.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Content type "=" extension, in lookup order. The entries after
// "application/ogg" are the types that servers of today send for Ogg (Vorbis
// and Opus), Opus, FLAC and MP4 audio.
inline constexpr std::array<std::string_view, 15> MimeTable = {
    "audio/mpeg=mp3",     "audio/aac=aac",   "audio/aacp=aac",      "audio/x-wav=wav",
    "audio/x-ms-wma=wma", "video/nsv=nsv",   "video/mpeg=mpeg",     "video/mp4=mp4",
    "video/x-ms-wmv=wmv", "application/ogg=ogg", "audio/ogg=ogg",   "audio/opus=opus",
    "audio/flac=flac",    "audio/mp4=m4a",   "audio/x-m4a=m4a"};

// The extension of the first MimeTable entry whose type is the media type of
// `contentType`: without its parameters (from the first ";" on), trimmed,
// letter case aside. "mp3" when none is.
std::string ExtensionOfContentType(std::string_view contentType);
// The media type of `contentType` is one of Ogg's: application/ogg, audio/ogg, video/ogg.
bool IsOggContentType(std::string_view contentType);

bool IsAcceptedStatusLine(std::string_view line);

// The largest metadata interval accepted: one block is held in memory.
inline constexpr int32_t kMaxMetaInterval = 1 << 20;

// A header line whose value cannot be used; `what()` is the reason to show.
class HeaderError : public std::runtime_error {
 public:
  enum class Kind { MetaInterval, AudioInfo };
  HeaderError(Kind kind, const std::string& text) : std::runtime_error(text), kind(kind) {}
  Kind kind;
};

// What one response header line sets. Values are UTF-8 (see ToUtf8) and hold
// no control characters: each one of the line becomes a space before the
// values are cut out and trimmed (see ControlsToSpaces).
struct HeaderLine {
  std::optional<int32_t> metaInterval;
  std::optional<std::string> description;
  std::optional<std::string> bitrateFromAudioInfo;
  std::optional<std::string> serverInfo;
  std::optional<std::string> streamName;
  std::optional<std::string> genre;
  std::optional<std::string> location;
  std::optional<std::string> contentType;
  std::optional<std::string> bitrate;
};

// Throws HeaderError for an unusable icy-metaint value, or an ice-audio-info
// line whose samplerate or channels field is not a whole number.
//
// ice-audio-info holds fields "key=value" separated by ";", each found by its
// exact key. Its bit rate is the bitrate field when that is a whole number,
// else the rate of 16-bit PCM at that sample rate and channel count (2 when
// there is no channels field); either is held at 999999999999 kbit/s, the
// most that the 12 bytes of Bitrate show.
HeaderLine ParseHeaderLine(std::string_view rawLine);

// The request the recorder sends, its empty line included.
std::string BuildStreamRequest(std::string_view host, std::string_view path,
                               std::string_view userAgent);
std::string OwnUserAgent();
inline constexpr std::string_view kWinampUserAgent = "WinampMPEG/5.5";
