#include "discovery/RadioStation.h"

#include <algorithm>

#include "discovery/PlaylistParser.h"
#include "text/TextUtil.h"

namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Bytes that would break the request line, the address list of the settings
// file (entries are joined with "|") or a terminal.
bool HoldsForbiddenBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == '|';
  });
}

bool IsHlsPath(std::string_view address) {
  std::string_view path = address.substr(0, address.find_first_of("?#"));
  return EndsWith(LowerCase(path), ".m3u8");
}

StationAddress Unusable(std::string reason) { return {StationAddressKind::Unusable, "", std::move(reason)}; }

const char* OrderName(StationOrder order) {
  switch (order) {
    case StationOrder::Clicks:
      return "clickcount";
    case StationOrder::Name:
      return "name";
    case StationOrder::Votes:
      break;
  }
  return "votes";
}

}  // namespace

StationAddress AddressOfStation(const RadioStation& station) {
  std::string url = Trim(station.UrlResolved);
  if (url.empty()) url = Trim(station.Url);
  if (url.empty()) return Unusable("The station has no address.");
  if (HoldsForbiddenBytes(url)) return Unusable("The station's address cannot be recorded: it holds spaces or control characters.");

  // The scheme's letter case varies in the directory's data.
  std::string lower = LowerCase(url.substr(0, kHttps.size()));
  std::string address;
  if (StartsWith(lower, kHttps)) {
    address = std::string(kHttps) + url.substr(kHttps.size());
  } else if (StartsWith(lower, kHttp)) {
    address = url.substr(kHttp.size());
  } else if (Contains(url, "://")) {
    return Unusable("The station's address uses a protocol that cannot be recorded.");
  } else {
    address = url;
  }
  std::string_view rest = address;
  if (StartsWith(rest, kHttps)) rest.remove_prefix(kHttps.size());
  if (rest.empty() || rest.front() == '/' || rest.front() == ':') return Unusable("The station's address names no host.");

  if (station.Hls || IsHlsPath(address))
    return {StationAddressKind::Hls, address, "The station is an HLS stream, which cannot be recorded yet."};
  if (IsPlaylistAddress(address)) return {StationAddressKind::Playlist, address, ""};
  return {StationAddressKind::Stream, address, ""};
}

bool IsRecordable(const StationAddress& address) {
  return address.Kind == StationAddressKind::Stream || address.Kind == StationAddressKind::Playlist;
}

bool IsStationUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !IsHexDigit(text[i])) return false;
  }
  return true;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string StationSearchPath(const StationQuery& query) {
  std::string path = "/json/stations/search?";
  auto add = [&path](std::string_view name, std::string_view value) {
    if (path.back() != '?') path += '&';
    path += name;
    path += '=';
    path += PercentEncode(value);
  };
  auto addText = [&add](std::string_view name, const std::string& value) {
    std::string trimmed = Trim(value);
    if (!trimmed.empty()) add(name, trimmed);
  };
  addText("name", query.Name);
  addText("tag", query.Tag);
  addText("countrycode", UpperCase(query.CountryCode));
  addText("language", query.Language);
  addText("codec", query.Codec);
  if (query.MinBitrate > 0) add("bitrateMin", std::to_string(query.MinBitrate));
  add("order", OrderName(query.Order));
  add("reverse", query.Order == StationOrder::Name ? "false" : "true");
  add("limit", std::to_string(std::clamp(query.Limit, 1, kMaxStations)));
  if (query.Offset > 0) add("offset", std::to_string(query.Offset));
  add("hidebroken", query.HideBroken ? "true" : "false");
  return path;
}

std::string StationLookupPath(std::string_view uuid) {
  return "/json/stations/byuuid/" + PercentEncode(uuid);
}

std::string StationClickPath(std::string_view uuid) { return "/json/url/" + PercentEncode(uuid); }
