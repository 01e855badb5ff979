#include "discovery/StationJson.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "text/TextUtil.h"

namespace {

using Json = nlohmann::json;

// One value of a record's field, as the reader hands it over.
struct FieldValue {
  enum class Type { Null, Flag, Integer, Real, Text, Nested };
  Type type = Type::Null;
  bool flag = false;
  int64_t integer = 0;
  double real = 0;
  std::string* text = nullptr;
};

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool TakeText(std::string_view key, FieldValue& value, std::string& into, std::string& why) {
  switch (value.type) {
    case FieldValue::Type::Text:
      into = std::move(*value.text);
      return true;
    case FieldValue::Type::Null:
      into.clear();
      return true;
    default:
      why = Quoted(key) + " is not a text";
      return false;
  }
}

bool TakeNumber(std::string_view key, const FieldValue& value, int32_t& into, std::string& why) {
  switch (value.type) {
    case FieldValue::Type::Integer:
      into = ClampToInt32(value.integer);
      return true;
    case FieldValue::Type::Real:
      into = static_cast<int32_t>(std::clamp<double>(value.real, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
      return true;
    case FieldValue::Type::Flag:
      into = value.flag ? 1 : 0;
      return true;
    case FieldValue::Type::Null:
      into = 0;
      return true;
    case FieldValue::Type::Text:
      if (std::optional<int64_t> number = ParseDecimal(Trim(*value.text))) {
        into = ClampToInt32(*number);
        return true;
      }
      break;
    case FieldValue::Type::Nested:
      break;
  }
  why = Quoted(key) + " is not a number";
  return false;
}

// A null leaves the default.
bool TakeFlag(std::string_view key, const FieldValue& value, bool& into, std::string& why) {
  switch (value.type) {
    case FieldValue::Type::Flag:
      into = value.flag;
      return true;
    case FieldValue::Type::Integer:
      into = value.integer != 0;
      return true;
    case FieldValue::Type::Real:
      into = value.real != 0;
      return true;
    case FieldValue::Type::Null:
      return true;
    case FieldValue::Type::Text: {
      std::string text = LowerCase(Trim(*value.text));
      if (text == "true" || text == "false") {
        into = text == "true";
        return true;
      }
      if (std::optional<int64_t> number = ParseDecimal(text)) {
        into = *number != 0;
        return true;
      }
      break;
    }
    case FieldValue::Type::Nested:
      break;
  }
  why = Quoted(key) + " is not a flag";
  return false;
}

// What each kind of answer takes from its records.
struct StationFields {
  using Record = RadioStation;
  static constexpr const char* kEntry = "Station";
  static constexpr const char* kShape = "The directory's answer is not a list of stations.";

  static bool Take(RadioStation& s, std::string_view key, FieldValue& value, std::string& why) {
    if (key == "stationuuid") return TakeText(key, value, s.Uuid, why);
    if (key == "name") return TakeText(key, value, s.Name, why);
    if (key == "url") return TakeText(key, value, s.Url, why);
    if (key == "url_resolved") return TakeText(key, value, s.UrlResolved, why);
    if (key == "homepage") return TakeText(key, value, s.Homepage, why);
    if (key == "favicon") return TakeText(key, value, s.Favicon, why);
    if (key == "tags") return TakeText(key, value, s.Tags, why);
    if (key == "country") return TakeText(key, value, s.Country, why);
    if (key == "countrycode") return TakeText(key, value, s.CountryCode, why);
    if (key == "language") return TakeText(key, value, s.Language, why);
    if (key == "codec") return TakeText(key, value, s.Codec, why);
    if (key == "bitrate") return TakeNumber(key, value, s.Bitrate, why);
    if (key == "votes") return TakeNumber(key, value, s.Votes, why);
    if (key == "clickcount") return TakeNumber(key, value, s.ClickCount, why);
    if (key == "hls") return TakeFlag(key, value, s.Hls, why);
    if (key == "lastcheckok") return TakeFlag(key, value, s.LastCheckOk, why);
    return true;
  }

  static bool Complete(const RadioStation& s, std::string& why) {
    if (!IsStationUuid(s.Uuid)) {
      why = s.Uuid.empty() ? "\"stationuuid\" is missing" : "\"stationuuid\" is no station id";
      return false;
    }
    if (Trim(s.Url).empty() && Trim(s.UrlResolved).empty()) {
      why = "\"url\" is missing";
      return false;
    }
    return true;
  }
};

struct ServerRecord {
  std::string Name;
};

struct ServerFields {
  using Record = ServerRecord;
  static constexpr const char* kEntry = "Server";
  static constexpr const char* kShape = "The directory's answer is not a list of servers.";

  static bool Take(ServerRecord& s, std::string_view key, FieldValue& value, std::string& why) {
    return key != "name" || TakeText(key, value, s.Name, why);
  }
  static bool Complete(const ServerRecord& s, std::string& why) {
    if (IsPlainHostName(s.Name)) return true;
    why = "\"name\" is no host name";
    return false;
  }
};

struct ClickFields {
  using Record = ClickAnswer;
  static constexpr const char* kEntry = "The answer";
  static constexpr const char* kShape = "The directory's answer to the click is not an object.";

  static bool Take(ClickAnswer& c, std::string_view key, FieldValue& value, std::string& why) {
    if (key == "ok") return TakeFlag(key, value, c.Ok, why);
    if (key == "message") return TakeText(key, value, c.Message, why);
    if (key == "url") return TakeText(key, value, c.Url, why);
    return true;
  }
  static bool Complete(const ClickAnswer&, std::string&) { return true; }
};

std::string ParseErrorText(size_t position, std::string_view what) {
  // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax
  // error while parsing value - invalid literal; last read: '...'": the last
  // read bytes are the network's and stay out.
  size_t start = what.find("syntax error");
  if (start == std::string_view::npos) {
    start = what.find("] ");
    start = start == std::string_view::npos ? 0 : start + 2;
  }
  std::string_view detail = what.substr(start);
  detail = detail.substr(0, detail.find("; last read"));
  return "The directory's answer is not valid JSON (byte " + std::to_string(position) + ": " + std::string(detail) +
         ").";
}

// The streaming reader. A list answer is an array whose entries are records;
// a single answer is one record. A record is an object whose fields are
// handed to Fields::Take; anything nested in a field is passed over.
template <typename Fields>
class RecordReader {
 public:
  using Record = typename Fields::Record;

  RecordReader(bool list, size_t maxRecords)
      : list_(list), fieldDepth_(list ? 2 : 1), maxRecords_(maxRecords) {}

  bool null() { return Scalar(FieldValue{}); }
  bool boolean(bool flag) {
    FieldValue value{FieldValue::Type::Flag};
    value.flag = flag;
    return Scalar(value);
  }
  bool number_integer(int64_t number) {
    FieldValue value{FieldValue::Type::Integer};
    value.integer = number;
    return Scalar(value);
  }
  bool number_unsigned(uint64_t number) {
    FieldValue value{FieldValue::Type::Integer};
    value.integer = static_cast<int64_t>(std::min<uint64_t>(number, std::numeric_limits<int64_t>::max()));
    return Scalar(value);
  }
  bool number_float(double number, const std::string&) {
    FieldValue value{FieldValue::Type::Real};
    value.real = number;
    return Scalar(value);
  }
  bool string(std::string& text) {
    FieldValue value{FieldValue::Type::Text};
    value.text = &text;
    return Scalar(value);
  }
  bool binary(Json::binary_t&) { return Scalar(FieldValue{FieldValue::Type::Nested}); }
  bool start_object(size_t) { return Open(false); }
  bool start_array(size_t) { return Open(true); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(std::string& name) {
    if (depth_ == fieldDepth_ && inRecord_) key_ = std::move(name);
    return true;
  }
  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception& error) {
    return Fail(DirectoryFailure::NotJson, ParseErrorText(position, error.what()));
  }

  std::vector<Record> records;
  size_t skipped = 0;
  std::string skipReason;
  bool truncated = false;
  DirectoryFailure failure = DirectoryFailure::None;
  std::string error;

 private:
  bool Fail(DirectoryFailure kind, std::string text) {
    if (failure == DirectoryFailure::None) {
      failure = kind;
      error = std::move(text);
    }
    return false;
  }

  // A value at `depth_` (the number of containers around it) begins.
  bool Open(bool array) {
    if (depth_ == 0) {
      if (array != list_) return Fail(DirectoryFailure::WrongShape, Fields::kShape);
      ++depth_;
      if (!list_) BeginRecord();
      return true;
    }
    if (depth_ >= kMaxJsonDepth)
      return Fail(DirectoryFailure::TooDeep,
                  "The directory's answer is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels.");
    if (list_ && depth_ == 1) {
      ++index_;
      if (array) {
        Skip("it is not an object");
      } else if (!BeginRecord()) {
        return false;
      }
    } else if (depth_ == fieldDepth_ && inRecord_) {
      FieldValue nested{FieldValue::Type::Nested};
      TakeField(nested);
    }
    ++depth_;
    return true;
  }

  bool Close() {
    --depth_;
    if (depth_ == fieldDepth_ - 1 && inRecord_) EndRecord();
    return true;
  }

  bool Scalar(FieldValue value) {
    if (depth_ == 0) return Fail(DirectoryFailure::WrongShape, Fields::kShape);
    if (list_ && depth_ == 1) {
      ++index_;
      Skip("it is not an object");
    } else if (depth_ == fieldDepth_ && inRecord_) {
      TakeField(value);
    }
    return true;
  }

  bool BeginRecord() {
    if (records.size() >= maxRecords_) {
      // More than anyone asked for: the rest is not read.
      truncated = true;
      return false;
    }
    record_ = Record{};
    inRecord_ = true;
    recordWhy_.clear();
    return true;
  }

  void TakeField(FieldValue& value) {
    std::string why;
    if (recordWhy_.empty() && !Fields::Take(record_, key_, value, why)) recordWhy_ = why;
    key_.clear();
  }

  void EndRecord() {
    inRecord_ = false;
    if (recordWhy_.empty()) Fields::Complete(record_, recordWhy_);
    if (recordWhy_.empty()) {
      records.push_back(std::move(record_));
    } else {
      Skip(recordWhy_);
    }
  }

  void Skip(const std::string& why) {
    if (!list_) {
      Fail(DirectoryFailure::WrongShape, std::string(Fields::kEntry) + " is unusable: " + why + ".");
      return;
    }
    if (skipped++ == 0)
      skipReason = std::string(Fields::kEntry) + " " + std::to_string(index_) + " of the answer was left out: " + why + ".";
  }

  const bool list_;
  const size_t fieldDepth_;
  const size_t maxRecords_;
  size_t depth_ = 0;
  size_t index_ = 0;  // of the entry being read, from 1
  bool inRecord_ = false;
  Record record_;
  std::string key_;
  std::string recordWhy_;  // why the record being read is unusable
};

// Runs the reader over the answer; false (with the failure set) when it is no JSON.
template <typename Fields>
bool Read(std::string_view json, RecordReader<Fields>& reader) {
  std::string_view text = json;
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    reader.failure = DirectoryFailure::NotJson;
    reader.error = "The directory's answer is empty.";
    return false;
  }
  if (text[first] == '<') {
    reader.failure = DirectoryFailure::NotJson;
    reader.error = "The directory server answered with a web page instead of JSON.";
    return false;
  }
  Json::sax_parse(json.data(), json.data() + json.size(), &reader);
  return reader.failure == DirectoryFailure::None;
}

}  // namespace

StationList DecodeStations(std::string_view json) {
  RecordReader<StationFields> reader(true, static_cast<size_t>(kMaxStations));
  StationList list;
  if (!Read(json, reader)) {
    list.Failure = reader.failure;
    list.Error = std::move(reader.error);
    return list;
  }
  list.Stations = std::move(reader.records);
  list.Skipped = reader.skipped;
  list.SkipReason = std::move(reader.skipReason);
  list.Truncated = reader.truncated;
  return list;
}

ServerNames DecodeServerNames(std::string_view json) {
  RecordReader<ServerFields> reader(true, 1000);
  ServerNames names;
  if (!Read(json, reader)) {
    names.Failure = reader.failure;
    names.Error = std::move(reader.error);
    return names;
  }
  // The list names each server once for each of its addresses.
  for (ServerRecord& record : reader.records) {
    std::string lower = LowerCase(record.Name);
    bool seen = std::any_of(names.Names.begin(), names.Names.end(),
                            [&](const std::string& name) { return LowerCase(name) == lower; });
    if (!seen) names.Names.push_back(std::move(record.Name));
  }
  return names;
}

ClickAnswer DecodeClickAnswer(std::string_view json) {
  RecordReader<ClickFields> reader(false, 1);
  if (!Read(json, reader) || reader.records.empty()) {
    ClickAnswer failed;
    failed.Failure = reader.failure == DirectoryFailure::None ? DirectoryFailure::WrongShape : reader.failure;
    failed.Error = reader.error.empty() ? ClickFields::kShape : std::move(reader.error);
    return failed;
  }
  return std::move(reader.records.front());
}

bool IsPlainHostName(std::string_view name) {
  if (name.empty() || name.size() > 253 || name.front() == '-' || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

std::string StationJsonLine(const RadioStation& station) {
  StationAddress address = AddressOfStation(station);
  const char* kind = "stream";
  switch (address.Kind) {
    case StationAddressKind::Playlist:
      kind = "playlist";
      break;
    case StationAddressKind::Hls:
      kind = "hls";
      break;
    case StationAddressKind::Unusable:
      kind = "unusable";
      break;
    case StationAddressKind::Stream:
      break;
  }
  nlohmann::ordered_json line = {
      {"stationuuid", station.Uuid},   {"name", station.Name},
      {"address", address.Address},    {"kind", kind},
      {"url", station.Url},            {"url_resolved", station.UrlResolved},
      {"codec", station.Codec},        {"bitrate", station.Bitrate},
      {"country", station.Country},    {"countrycode", station.CountryCode},
      {"language", station.Language},  {"tags", station.Tags},
      {"votes", station.Votes},        {"clickcount", station.ClickCount},
      {"hls", station.Hls},            {"lastcheckok", station.LastCheckOk},
      {"homepage", station.Homepage},  {"favicon", station.Favicon},
  };
  // The texts came through the decoder as valid UTF-8; control characters
  // are escaped, so that none reaches a terminal.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}
