#pragma once
// A station of the Radio Browser directory, the searches that find one, and
// the address under which it is recorded. Pure functions: no I/O.

#include <cstdint>
#include <string>
#include <string_view>

struct RadioStation {
  std::string Uuid;         // "stationuuid": the directory's id of the station
  std::string Name;
  std::string Url;          // the address its submitter gave
  std::string UrlResolved;  // the directory's own resolution of it; may be empty
  std::string Homepage;
  std::string Favicon;
  std::string Tags;         // comma-separated
  std::string Country;
  std::string CountryCode;  // ISO 3166-1 alpha-2
  std::string Language;
  std::string Codec;
  int32_t Bitrate = 0;  // kbit/s; 0 when unknown
  int32_t Votes = 0;
  int32_t ClickCount = 0;
  bool Hls = false;          // an HTTP Live Streaming station
  bool LastCheckOk = true;   // the directory's last check of the stream worked
};

enum class StationAddressKind {
  Stream,    // recorded as it is
  Playlist,  // a .pls, .m3u or .xspf address: resolved first, as any playlist
  Hls,       // HTTP Live Streaming, which cannot be recorded yet
  Unusable,  // no address, another protocol, or bytes that no address may hold
};

struct StationAddress {
  StationAddressKind Kind = StationAddressKind::Unusable;
  std::string Address;  // as the address box holds it: without "http://", with "https://"
  std::string Reason;   // why it cannot be recorded (Hls, Unusable)
};

// `url_resolved` when the directory has one, else `url`.
StationAddress AddressOfStation(const RadioStation& station);
bool IsRecordable(const StationAddress& address);

// The directory's station ids: 8-4-4-4-12 hexadecimal digits.
bool IsStationUuid(std::string_view text);

enum class StationOrder { Votes, Clicks, Name };

inline constexpr int32_t kDefaultStationLimit = 100;
// The most stations one answer may bring: the largest limit asked for, and
// the cut for a server that sends more than it was asked.
inline constexpr int32_t kMaxStations = 5000;

struct StationQuery {
  std::string Name;         // a part of the name
  std::string Tag;
  std::string CountryCode;  // two letters
  std::string Language;
  std::string Codec;
  int32_t MinBitrate = 0;  // kbit/s
  StationOrder Order = StationOrder::Votes;  // most votes or clicks first; names A to Z
  int32_t Limit = kDefaultStationLimit;      // 1 to kMaxStations
  int32_t Offset = 0;                        // stations skipped: the page
  bool HideBroken = true;                    // leave out the stations whose last check failed
};

// The request paths of the directory's JSON API.
inline constexpr std::string_view kServerListPath = "/json/servers";
std::string StationSearchPath(const StationQuery& query);
std::string StationLookupPath(std::string_view uuid);
// Counts a click of the station, as the directory asks of its clients.
std::string StationClickPath(std::string_view uuid);

// A query parameter's value: the unreserved characters stay, every other
// byte becomes %XX.
std::string PercentEncode(std::string_view text);
