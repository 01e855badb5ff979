// Stations of the Radio Browser directory as the recorder takes them: the
// address recorded, the requests that find them, and how they are shown.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "discovery/RadioBrowserServers.h"
#include "discovery/RadioStation.h"
#include "discovery/StationJson.h"
#include "discovery/WebFetch.h"
#include "display/StationTable.h"
#include "text/TextUtil.h"

namespace {

using Kind = StationAddressKind;

RadioStation Station(std::string url, std::string resolved = "", bool hls = false) {
  RadioStation station;
  station.Uuid = "0aa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b";
  station.Url = std::move(url);
  station.UrlResolved = std::move(resolved);
  station.Hls = hls;
  return station;
}

TEST(StationAddress, TheResolvedAddressFirstAsTheAddressBoxHoldsIt) {
  struct Case {
    RadioStation station;
    Kind kind;
    const char* address;
  };
  const Case cases[] = {
      {Station("http://a.example/list.pls", "http://b.example:8000/live"), Kind::Stream, "b.example:8000/live"},
      {Station("http://a.example/list.pls"), Kind::Playlist, "a.example/list.pls"},
      {Station("http://a.example/list.m3u", "  "), Kind::Playlist, "a.example/list.m3u"},
      {Station(" HTTPS://Secure.example:8443/x "), Kind::Stream, "https://Secure.example:8443/x"},
      {Station("HTTP://a.example/b"), Kind::Stream, "a.example/b"},
      {Station("a.example:8000/b"), Kind::Stream, "a.example:8000/b"},
      {Station("https://a.example/list.xspf"), Kind::Playlist, "https://a.example/list.xspf"},
      {Station("http://a.example/live", "", true), Kind::Hls, "a.example/live"},
      {Station("https://a.example/master.M3U8?token=1"), Kind::Hls, "https://a.example/master.M3U8?token=1"},
      {Station(""), Kind::Unusable, ""},
      {Station("rtsp://a.example/live"), Kind::Unusable, ""},
      {Station("mms://a.example/live", "http://b.example/live"), Kind::Stream, "b.example/live"},
      {Station("http://a.example/my stream"), Kind::Unusable, ""},
      {Station("http://a.example/a|b"), Kind::Unusable, ""},
      {Station("http://a.example/x\r\nHost: elsewhere"), Kind::Unusable, ""},
      {Station("http:///path"), Kind::Unusable, ""},
      {Station("https://:443/path"), Kind::Unusable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station.Url + " | " + c.station.UrlResolved);
    StationAddress address = AddressOfStation(c.station);
    EXPECT_EQ(address.Kind, c.kind);
    EXPECT_EQ(address.Address, c.address);
    EXPECT_EQ(IsRecordable(address), c.kind == Kind::Stream || c.kind == Kind::Playlist);
    EXPECT_EQ(address.Reason.empty(), IsRecordable(address)) << address.Reason;
  }
}

TEST(StationAddress, StationIds) {
  EXPECT_TRUE(IsStationUuid("0aa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b"));
  EXPECT_TRUE(IsStationUuid("0AA1B2C3-D4E5-4F60-8A7B-9C0D1E2F3A4B"));
  for (const char* bad : {"", "0aa1b2c3d4e54f608a7b9c0d1e2f3a4b", "0aa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4", "../../json/servers",
                          "0aa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4g", "0aa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b/"})
    EXPECT_FALSE(IsStationUuid(bad)) << bad;
}

TEST(StationRequests, SearchPathCarriesTheQueryEncoded) {
  StationQuery defaults;
  EXPECT_EQ(StationSearchPath(defaults), "/json/stations/search?order=votes&reverse=true&limit=100&hidebroken=true");

  StationQuery query;
  query.Name = " Caf\u00e9 & Co=1 ";
  query.Tag = "smooth jazz";
  query.CountryCode = "de";
  query.Language = "german";
  query.Codec = "AAC+";
  query.MinBitrate = 128;
  query.Order = StationOrder::Clicks;
  query.Limit = 50;
  query.Offset = 100;
  query.HideBroken = false;
  EXPECT_EQ(StationSearchPath(query),
            "/json/stations/search?name=Caf%C3%A9%20%26%20Co%3D1&tag=smooth%20jazz&countrycode=DE&language=german"
            "&codec=AAC%2B&bitrateMin=128&order=clickcount&reverse=true&limit=50&offset=100&hidebroken=false");

  StationQuery byName;
  byName.Order = StationOrder::Name;
  byName.Limit = 0;
  EXPECT_EQ(StationSearchPath(byName), "/json/stations/search?order=name&reverse=false&limit=1&hidebroken=true");
  byName.Limit = kMaxStations + 1;
  EXPECT_NE(StationSearchPath(byName).find("limit=5000&"), std::string::npos);

  EXPECT_EQ(StationLookupPath("0aa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b"),
            "/json/stations/byuuid/0aa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b");
  EXPECT_EQ(StationClickPath("0aa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b"), "/json/url/0aa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b");
}

TEST(StationRequests, WebAddressesAndServers) {
  struct Case {
    const char* url;
    bool valid;
    const char* host = "";
    int port = 0;
    const char* path = "";
    bool secure = true;
  };
  const Case cases[] = {
      {"https://de1.api.example.org/json/servers", true, "de1.api.example.org", 443, "/json/servers"},
      {"HTTP://icons.example.com:8080/a.png?size=64#top", true, "icons.example.com", 8080, "/a.png?size=64", false},
      {"https://[::1]:8443", true, "::1", 8443, "/"},
      {"http://127.0.0.1?x=1", true, "127.0.0.1", 80, "/?x=1", false},
      {"ftp://files.example.com/a.png", false},
      {"https://user:secret@example.com/", false},
      {"https://exa mple.com/", false},
      {"https://example.com/a\r\nX: 1", false},
      {"https://example.com:0/", false},
      {"https://example.com:65536/", false},
      {"https://example.com:x/", false},
      {"https://[::1/", false},
      {"https:///path", false},
      {"//example.com/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<WebTarget> target = ParseWebUrl(c.url);
    ASSERT_EQ(target.has_value(), c.valid);
    if (!target) continue;
    EXPECT_EQ(target->Host, c.host);
    EXPECT_EQ(target->Port, c.port);
    EXPECT_EQ(target->Path, c.path);
    EXPECT_EQ(target->Secure, c.secure);
  }
  EXPECT_EQ(ParseWebUrl("https://[::1]:8443/")->HostText(), "[::1]:8443");
  EXPECT_EQ(ParseWebUrl("http://a.example:80/")->HostText(), "a.example");

  EXPECT_EQ(ParseApiServer("mirror.example.org"), (ApiServer{"mirror.example.org", 443}));
  EXPECT_EQ(ParseApiServer(" 127.0.0.1:8443 "), (ApiServer{"127.0.0.1", 8443}));
  EXPECT_EQ(ParseApiServer("https://mirror.example.org:9443/"), (ApiServer{"mirror.example.org", 9443}));
  for (const char* bad : {"", "http://mirror.example.org", "mirror.example.org/json", "mirror.example.org:x",
                          "mirror.example.org?x", "a b"})
    EXPECT_FALSE(ParseApiServer(bad).has_value()) << bad;
}

TEST(StationRequests, RequestNamesTheProgramAsTheDirectoryAsks) {
  std::string request = WebRequest(WebTarget{"127.0.0.1", 8443, "/json/servers", true}, "application/json");
  EXPECT_EQ(request, "GET /json/servers HTTP/1.0\r\nHost: 127.0.0.1:8443\r\nUser-Agent: Airwavebottler/0.7.1.9\r\n"
                     "Accept: application/json\r\nConnection: close\r\n\r\n");
}

TEST(StationShown, JsonLinesEscapeWhatWouldDriveATerminal) {
  RadioStation station = Station("http://a.example/list.pls");
  station.Name = "Evil\x1b[2J \"Radio\"\n";
  station.Bitrate = 128;
  std::string line = StationJsonLine(station);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  nlohmann::json parsed = nlohmann::json::parse(line);
  EXPECT_EQ(parsed["name"], station.Name);
  EXPECT_EQ(parsed["address"], "a.example/list.pls");
  EXPECT_EQ(parsed["kind"], "playlist");
  EXPECT_EQ(parsed["bitrate"], 128);
  EXPECT_EQ(parsed["stationuuid"], station.Uuid);
  EXPECT_EQ(nlohmann::json::parse(StationJsonLine(Station("rtsp://x/y")))["kind"], "unusable");
}

std::vector<RadioStation> TableStations() {
  RadioStation first = Station("http://stream.example.org:8000/a-rather-long-path/to/the/stream.mp3");
  first.Name = "A Station With A Really Quite Long Name Indeed";
  first.Codec = "MP3";
  first.Bitrate = 128;
  first.CountryCode = "DE";
  first.Votes = 1234;
  RadioStation second = Station("https://hls.example.net/master.m3u8", "", true);
  second.Name = "Evil\x1b[2J";
  second.Codec = "AAC";
  second.Country = "Norway";
  second.Votes = 7;
  return {first, second};
}

TEST(StationShown, TableFitsTheTerminal) {
  std::vector<std::string> full = StationTableLines(TableStations(), 0);
  ASSERT_EQ(full.size(), 3u);
  EXPECT_EQ(full[0], "Name                                            Codec      kbit/s  Country  Votes  Address");
  EXPECT_EQ(full[1], "A Station With A Really Quite Long Name Indeed  MP3           128  DE        1234  "
                     "stream.example.org:8000/a-rather-long-path/to/the/stream.mp3");
  EXPECT_EQ(full[2], "Evil [2J                                        AAC (HLS)          Norway       7  "
                     "https://hls.example.net/master.m3u8");

  for (size_t width : {79u, 60u, 45u, 20u, 3u}) {
    SCOPED_TRACE(width);
    std::vector<std::string> lines = StationTableLines(TableStations(), width);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
      EXPECT_LE(CharacterCount(line), width) << line;
      EXPECT_EQ(line.find('\x1b'), std::string::npos);
    }
  }
  std::vector<std::string> narrow = StationTableLines(TableStations(), 79);
  // The name and the address share the room; each cut ends in "...".
  EXPECT_EQ(narrow[1], "A Station With A R...  MP3           128  DE        1234  stream.example.org...");
  EXPECT_EQ(CharacterCount(narrow[1]), 79u);
}

}  // namespace
