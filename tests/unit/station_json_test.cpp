// The decoding of the Radio Browser API's JSON answers: the documented shape,
// and answers that are hostile or merely sloppy.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "RadioBrowserTestServer.h"
#include "discovery/StationJson.h"

namespace {

constexpr const char* kUuid = "0aa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b";

std::string GoodStation() { return std::string(R"({"stationuuid":")") + kUuid + R"(","name":"Good","url":"http://a/b"})"; }

TEST(StationJson, DecodesTheDocumentedFields) {
  StationList list = DecodeStations(RadioBrowserStations("http://127.0.0.1:9/", "http://127.0.0.1:9/icon.png"));
  ASSERT_EQ(list.Failure, DirectoryFailure::None) << list.Error;
  ASSERT_EQ(list.Stations.size(), 6u);
  EXPECT_EQ(list.Skipped, 0u);
  const RadioStation& first = list.Stations[0];
  EXPECT_EQ(first.Uuid, kLocalStationUuid);
  EXPECT_EQ(first.Name, "Airwave Test Radio");
  EXPECT_EQ(first.Url, "http://127.0.0.1:9/");
  EXPECT_EQ(first.UrlResolved, "http://127.0.0.1:9/");
  EXPECT_EQ(first.Favicon, "http://127.0.0.1:9/icon.png");
  EXPECT_EQ(first.Homepage, "https://radio.example.org/");
  EXPECT_EQ(first.Tags, "rock,pop");
  EXPECT_EQ(first.Country, "Germany");
  EXPECT_EQ(first.CountryCode, "DE");
  EXPECT_EQ(first.Language, "german");
  EXPECT_EQ(first.Codec, "MP3");
  EXPECT_EQ(first.Bitrate, 128);
  EXPECT_EQ(first.Votes, 250);
  EXPECT_EQ(first.ClickCount, 40);
  EXPECT_FALSE(first.Hls);
  EXPECT_TRUE(first.LastCheckOk);
  EXPECT_TRUE(list.Stations[2].Hls);
  EXPECT_FALSE(list.Stations[3].LastCheckOk);
  EXPECT_EQ(list.Stations[4].Name, "Caf\u00e9 \u00dcnicode \u03a9 Radio");
  // The data keeps what the server sent; what shows it makes it safe.
  EXPECT_EQ(list.Stations[5].Name, "Evil\x1b[2J Radio");
}

TEST(StationJson, AnswersThatAreNoStationListGiveAReason) {
  struct Case {
    std::string body;
    DirectoryFailure failure;
    const char* reason;
  };
  const Case cases[] = {
      {"", DirectoryFailure::NotJson, "is empty"},
      {" \r\n\t", DirectoryFailure::NotJson, "is empty"},
      {"<!DOCTYPE html><html><body>Maintenance</body></html>", DirectoryFailure::NotJson, "web page"},
      {"\xEF\xBB\xBF\n  <html>", DirectoryFailure::NotJson, "web page"},
      {R"({"stations":[]})", DirectoryFailure::WrongShape, "not a list of stations"},
      {"42", DirectoryFailure::WrongShape, "not a list of stations"},
      {"\"text\"", DirectoryFailure::WrongShape, "not a list of stations"},
      {std::string(10000, '[') + std::string(10000, ']'), DirectoryFailure::TooDeep, "deeper than 32 levels"},
      {"[{\"stationuuid\":\"" + std::string(kUuid) + "\",\"url\":\"x\",\"geo\":" + std::string(40, '[') +
           std::string(40, ']') + "}]",
       DirectoryFailure::TooDeep, "deeper than 32"},
      {"[{\"name\":\"caf\xE9\",\"url\":\"x\"}]", DirectoryFailure::NotJson, "ill-formed UTF-8"},
      {"[{\"name\":\"\xC3\",\"url\":\"x\"}]", DirectoryFailure::NotJson, "ill-formed UTF-8"},
      {R"([{"name":"Cut off)", DirectoryFailure::NotJson, "not valid JSON"},
      {"[" + GoodStation() + ",]", DirectoryFailure::NotJson, "not valid JSON"},
      {"[" + GoodStation() + "] and more", DirectoryFailure::NotJson, "not valid JSON"},
      {R"([{"votes":1e999}])", DirectoryFailure::NotJson, "number overflow"},
      {"[\"\x01\"]", DirectoryFailure::NotJson, "control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    StationList list = DecodeStations(c.body);
    EXPECT_EQ(list.Failure, c.failure);
    EXPECT_NE(list.Error.find(c.reason), std::string::npos) << list.Error;
    EXPECT_TRUE(list.Stations.empty());
    // The reason never carries the network's bytes.
    for (char byte : list.Error) EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << list.Error;
  }
}

TEST(StationJson, AStationOfWrongTypesIsLeftOutWithItsReason) {
  const std::string id = std::string(R"("stationuuid":")") + kUuid + "\"";
  struct Case {
    std::string entry;
    const char* reason;
  };
  const Case cases[] = {
      {"{" + id + R"(,"name":5,"url":"http://a/"})", "\"name\" is not a text"},
      {"{" + id + R"(,"url":{"href":"http://a/"}})", "\"url\" is not a text"},
      {"{" + id + R"(,"url":"http://a/","bitrate":"fast"})", "\"bitrate\" is not a number"},
      {"{" + id + R"(,"url":"http://a/","votes":[1]})", "\"votes\" is not a number"},
      {"{" + id + R"(,"url":"http://a/","hls":"maybe"})", "\"hls\" is not a flag"},
      {R"({"name":"No id","url":"http://a/"})", "\"stationuuid\" is missing"},
      {R"({"stationuuid":"12345","url":"http://a/"})", "\"stationuuid\" is no station id"},
      {R"({"stationuuid":7,"url":"http://a/"})", "\"stationuuid\" is not a text"},
      {"{" + id + R"(,"name":"No address"})", "\"url\" is missing"},
      {"{" + id + R"(,"url":"  ","url_resolved":null})", "\"url\" is missing"},
      {R"("a station")", "it is not an object"},
      {R"([1,2])", "it is not an object"},
      {"null", "it is not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    StationList list = DecodeStations("[" + c.entry + "," + GoodStation() + "]");
    ASSERT_EQ(list.Failure, DirectoryFailure::None) << list.Error;
    ASSERT_EQ(list.Stations.size(), 1u);
    EXPECT_EQ(list.Stations[0].Name, "Good");
    EXPECT_EQ(list.Skipped, 1u);
    EXPECT_EQ(list.SkipReason, std::string("Station 1 of the answer was left out: ") + c.reason + ".");
  }
}

TEST(StationJson, TakesSloppyButMeaningfulValues) {
  const std::string body = std::string(R"([{"stationuuid":")") + kUuid + R"(",)" +
                           R"("name":null,"url":"http://a/","codec":null,"bitrate":"128","votes":12.9,)"
                           R"("clickcount":1e12,"hls":true,"lastcheckok":"0",)"
                           R"("extra":{"nested":[1,{"deeper":[true,null]}],"name":"not the station's"},)"
                           R"("tags":"a,b","tags":"c"}])";
  StationList list = DecodeStations(body);
  ASSERT_EQ(list.Failure, DirectoryFailure::None) << list.Error;
  ASSERT_EQ(list.Stations.size(), 1u);
  const RadioStation& s = list.Stations[0];
  EXPECT_EQ(s.Name, "");
  EXPECT_EQ(s.Codec, "");
  EXPECT_EQ(s.Bitrate, 128);
  EXPECT_EQ(s.Votes, 12);
  EXPECT_EQ(s.ClickCount, INT32_MAX);
  EXPECT_TRUE(s.Hls);
  EXPECT_FALSE(s.LastCheckOk);
  EXPECT_EQ(s.Tags, "c");
}

TEST(StationJson, AnAnswerOfMoreThanTheMostStationsIsCut) {
  std::string body = "[";
  for (int i = 0; i <= kMaxStations; ++i) body += (i ? "," : "") + GoodStation();
  body += "]";
  StationList list = DecodeStations(body);
  ASSERT_EQ(list.Failure, DirectoryFailure::None) << list.Error;
  EXPECT_EQ(list.Stations.size(), static_cast<size_t>(kMaxStations));
  EXPECT_TRUE(list.Truncated);
  EXPECT_FALSE(DecodeStations("[" + GoodStation() + "]").Truncated);
}

TEST(StationJson, ServerListNamesEachHostOnce) {
  ServerNames names = DecodeServerNames(R"([{"ip":"192.0.2.1","name":"de1.api.example.org"},)"
                                        R"({"ip":"2001:db8::1","name":"DE1.api.example.org"},)"
                                        R"({"ip":"192.0.2.2","name":"bad name\r\nX-Injected: 1"},)"
                                        R"({"ip":"192.0.2.3","name":5},)"
                                        R"({"ip":"192.0.2.4"},)"
                                        R"({"ip":"192.0.2.5","name":"nl1.api.example.org"}])");
  ASSERT_EQ(names.Failure, DirectoryFailure::None) << names.Error;
  EXPECT_EQ(names.Names, (std::vector<std::string>{"de1.api.example.org", "nl1.api.example.org"}));
  EXPECT_EQ(DecodeServerNames(R"({"name":"de1.api.example.org"})").Failure, DirectoryFailure::WrongShape);
  EXPECT_EQ(DecodeServerNames("<html>").Failure, DirectoryFailure::NotJson);
}

TEST(StationJson, ClickAnswer) {
  ClickAnswer ok = DecodeClickAnswer(R"({"ok":true,"message":"retrieved station url","stationuuid":"x",)"
                                     R"("name":"n","url":"http://a/b"})");
  EXPECT_EQ(ok.Failure, DirectoryFailure::None);
  EXPECT_TRUE(ok.Ok);
  EXPECT_EQ(ok.Url, "http://a/b");
  ClickAnswer refused = DecodeClickAnswer(R"({"ok":"false","message":"station not found"})");
  EXPECT_FALSE(refused.Ok);
  EXPECT_EQ(refused.Message, "station not found");
  EXPECT_EQ(DecodeClickAnswer("[]").Failure, DirectoryFailure::WrongShape);
  EXPECT_EQ(DecodeClickAnswer(R"({"ok":[true]})").Failure, DirectoryFailure::WrongShape);
}

}  // namespace
