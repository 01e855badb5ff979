#pragma once
// The JSON answers of the Radio Browser API, decoded without a document tree:
// a streaming reader takes the fields it knows straight into their records
// and passes over the rest. The limits hold for any input: nesting deeper than
// kMaxJsonDepth, broken JSON or UTF-8, a web page instead of JSON, a value of
// the wrong type or a missing field each give a reason, never a crash.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/DirectoryFailure.h"
#include "discovery/RadioStation.h"

// The answers nest two levels (a list of objects); what a record holds
// deeper than that is passed over, up to this depth.
inline constexpr size_t kMaxJsonDepth = 32;

struct StationList {
  std::vector<RadioStation> Stations;
  // Entries that were no usable station: how many, and why the first was not.
  size_t Skipped = 0;
  std::string SkipReason;
  bool Truncated = false;  // the answer held more than kMaxStations; the rest is dropped
  DirectoryFailure Failure = DirectoryFailure::None;
  std::string Error;
};

// A list of stations, as /json/stations/search and /json/stations/byuuid
// answer. An entry is a station when it is an object with a valid
// "stationuuid" and a "url" or "url_resolved". A text field may be null
// (empty); a number may also be written as a decimal text; any other type
// leaves that station out, with the reason.
StationList DecodeStations(std::string_view json);

struct ServerNames {
  std::vector<std::string> Names;  // host names, each once (letter case aside), in the order given
  DirectoryFailure Failure = DirectoryFailure::None;
  std::string Error;
};

// The list of API servers (/json/servers): objects whose "name" is a host
// name; entries that are not are left out.
ServerNames DecodeServerNames(std::string_view json);

struct ClickAnswer {
  bool Ok = false;
  std::string Message;
  std::string Url;
  DirectoryFailure Failure = DirectoryFailure::None;
  std::string Error;
};

// The answer to a counted click (/json/url/UUID): one object.
ClickAnswer DecodeClickAnswer(std::string_view json);

// A host name or IPv4 address as the server list gives it: letters, digits,
// "-" and ".", at most 253 characters.
bool IsPlainHostName(std::string_view name);

// One station as one line of JSON for scripts (no line end), with the address
// that would be recorded and its kind ("stream", "playlist", "hls", "unusable").
std::string StationJsonLine(const RadioStation& station);
