#include "discovery/PlaylistParser.h"

#include <limits>

#include "config/Version.h"
#include "net/HostPort.h"
#include "text/TextUtil.h"

bool IsPlaylistAddress(std::string_view address) {
  std::string lower = LowerCase(address);
  return EndsWith(lower, ".m3u") || EndsWith(lower, ".pls") || EndsWith(lower, ".xspf");
}

std::optional<PlaylistKind> PlaylistKindOf(std::string_view address) {
  std::string_view tail = address.size() > 6 ? address.substr(address.size() - 6) : address;
  size_t dot = tail.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension = Trim(LowerCase(tail.substr(dot + 1)));
  if (extension == "m3u") return PlaylistKind::M3U;
  if (extension == "pls") return PlaylistKind::PLS;
  if (extension == "xspf") return PlaylistKind::XSPF;
  return std::nullopt;
}

std::optional<PlaylistTarget> ParsePlaylistAddress(std::string_view address) {
  std::string text = WithoutHttpScheme(Trim(address));
  std::optional<PlaylistKind> kind = PlaylistKindOf(text);
  if (!kind) return std::nullopt;

  PlaylistTarget target;
  target.Kind = *kind;
  target.Secure = StartsWith(text, kHttpsScheme);
  if (target.Secure) {
    text.erase(0, kHttpsScheme.size());
    target.Port = 443;
  }
  size_t slash = text.find('/');
  std::string hostPart = text.substr(0, slash);
  if (slash != std::string::npos) target.Path = text.substr(slash + 1);

  HostAndPort parts = SplitHostPort(hostPart);
  target.Host = parts.host;
  if (!parts.port) return target;
  std::optional<int32_t> port = ParsePortNumber(Trim(*parts.port));
  if (!port) return std::nullopt;
  target.Port = *port;
  return target;
}

std::string PlaylistRequest(const PlaylistTarget& target) {
  return "GET /" + target.Path + " HTTP/1.0\r\n" +
         "Host: " + target.Host + "\r\n" +
         "Referer: " + std::string(target.Secure ? kHttpsScheme : kHttpScheme) + target.Host + "\r\n" +
         "Accept: */*\r\n" +
         "User-Agent: Airwavebottler " + ProgramVersion() + "\r\n" +
         "\r\n";
}

std::optional<int> PlaylistStatusCode(std::string_view statusLine) {
  std::string line = Trim(statusLine);
  size_t first = line.find(' ');
  if (first == std::string::npos) return std::nullopt;
  size_t second = line.find(' ', first + 1);
  if (second == std::string::npos) return std::nullopt;
  std::optional<int64_t> code =
      ParseDecimal(Trim(std::string_view(line).substr(first + 1, second - first - 1)));
  if (!code || *code < std::numeric_limits<int>::min() || *code > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(*code);
}

void PlaylistBodyParser::Take(std::string address) {
  if (address.empty()) return;
  if (addresses_.size() == 2 * kMaxPlaylistAddresses)
    addresses_.erase(addresses_.begin(), addresses_.begin() + kMaxPlaylistAddresses);
  addresses_.push_back(std::move(address));
}

std::vector<std::string> PlaylistBodyParser::Addresses() const {
  size_t from = addresses_.size() > kMaxPlaylistAddresses ? addresses_.size() - kMaxPlaylistAddresses : 0;
  return std::vector<std::string>(addresses_.begin() + static_cast<std::ptrdiff_t>(from), addresses_.end());
}

void PlaylistBodyParser::Line(std::string_view raw) {
  if (ended_) return;
  // An address goes into the settings file and into a request's header
  // lines: a control character inside it must not end a line there.
  std::string line = Trim(ControlsToSpaces(ToUtf8(raw)));
  switch (kind_) {
    case PlaylistKind::PLS: {
      if (!StartsWith(line, "File")) break;
      // The value's scheme (in any letter case) is the first one after an
      // "="; a plain one is taken from the line's first "http://" on, as it
      // always was.
      const std::string lower = LowerCase(line);
      const size_t plain = lower.find("=http://");
      const size_t secure = lower.find("=https://");
      if (secure == std::string::npos && plain == std::string::npos) break;
      const bool isSecure = secure < plain;
      std::string address = Trim(ReplaceAllIgnoringCase(
          isSecure ? line.substr(secure + 1 + kHttpsScheme.size()) : line.substr(lower.find(kHttpScheme)),
          kHttpScheme, ""));
      if (!address.empty() && address.back() == '/') address.pop_back();
      if (isSecure && !address.empty()) address.insert(0, kHttpsScheme);
      Take(std::move(address));
      break;
    }
    case PlaylistKind::XSPF: {
      constexpr std::string_view kOpen = "<location>";
      constexpr std::string_view kClose = "</location>";
      size_t open = line.find(kOpen);
      if (open == std::string::npos || !Contains(line, kClose)) break;
      size_t start = open + kOpen.size();
      size_t close = line.find(kClose, start);
      // The location is XML text: "&amp;" in it stands for "&". What the
      // entities decode to is held to the same rule as the line.
      if (close != std::string::npos)
        Take(Trim(ControlsToSpaces(DecodeXmlEntities(line.substr(start, close - start)))));
      break;
    }
    case PlaylistKind::M3U:
      if (afterExtinf_) {
        afterExtinf_ = false;
        Take(line);
      } else if (StartsWith(line, "#EXTINF:")) {
        afterExtinf_ = true;
      }
      break;
  }
  lastLine_ = std::move(line);
}

void PlaylistBodyParser::End(std::string_view rest) {
  if (ended_) return;
  // What arrived without a line end is the last line. After "#EXTINF:" it
  // stands in for the entry's address line even when there is none, so that
  // the info line itself is never taken for an address.
  if (!rest.empty() || afterExtinf_) Line(rest);
  ended_ = true;
  // An M3U list yields its last line once more: a plain list has no
  // "#EXTINF:" lines and is read from this alone.
  if (kind_ == PlaylistKind::M3U) Take(lastLine_);
}

namespace {

// Feeds `body` to `parser` line by line, and what follows the last LF as the
// data's end; with `firstOnly`, only until the parser has found an address.
void Feed(PlaylistBodyParser& parser, std::string_view body, bool firstOnly) {
  size_t newline;
  while ((newline = body.find('\n')) != std::string_view::npos) {
    std::string_view line = body.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    parser.Line(line);
    if (firstOnly && parser.Found()) return;
    body.remove_prefix(newline + 1);
  }
  parser.End(body);
}

}  // namespace

std::vector<std::string> ParsePlaylistBody(PlaylistKind kind, std::string_view body) {
  PlaylistBodyParser parser(kind);
  Feed(parser, body, false);
  return parser.Addresses();
}

std::optional<std::string> FirstPlaylistAddress(PlaylistKind kind, std::string_view body) {
  PlaylistBodyParser parser(kind);
  Feed(parser, body, true);
  if (!parser.Found()) return std::nullopt;
  return parser.Addresses().front();
}
