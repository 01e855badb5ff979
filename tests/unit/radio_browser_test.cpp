// The Radio Browser client against a local API server over HTTPS: searches
// and look-ups, the servers' fail-over and list, hostile answers, the workers
// a front end drives, the click that a recorded station counts, and icons.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "IcyServer.h"
#include "PlaylistServer.h"
#include "RadioBrowserTestServer.h"
#include "RecordingHarness.h"
#include "TempDir.h"
#include "actions/FoundStation.h"
#include "actions/RecorderActions.h"
#include "config/Settings.h"
#include "discovery/Favicons.h"
#include "discovery/RadioBrowser.h"
#include "engine/StreamThread.h"
#include "net/TlsSession.h"
#include "text/TextUtil.h"

namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class RadioBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFrontEnd(&frontEnd);
    ResetSettingsToStartup();
    UseTestLanguage();
    Settings.DestinationFolder = dest.Path();
    ca.WriteCertificate(caFile);
    SetExtraCaFile(caFile);
    SetDirectoryTimeoutsForTesting({2000, 2000, 10000});
  }
  void TearDown() override {
    EXPECT_TRUE(RunUntilEngineIdle(frontEnd, 20000));
    SetExtraCaFile(std::nullopt);
    SetDirectoryTimeoutsForTesting({});
    SetServerListHostForTesting(std::nullopt);
    SetRadioBrowserServerForRun(std::nullopt);
    ResetSettingsToStartup();
    InstallFrontEnd(nullptr);
  }

  void UseServer(const RadioBrowserTestServer& server) { Settings.RadioBrowserServer = server.Server().Text(); }

  // Runs the main loop until the request has delivered its result.
  std::optional<StationSearchResult> Await(std::shared_ptr<StationRequest> request,
                                           std::optional<StationSearchResult>& result) {
    EXPECT_TRUE(request);
    RunUntilPolled(frontEnd, [&] { return result.has_value(); });
    return result;
  }

  TestFrontEnd frontEnd;
  TempDir dest;
  TempDir certificates;
  std::string caFile = certificates / "ca.pem";
  TestCa ca;
  std::string stations = RadioBrowserStations("http://127.0.0.1:9/");
};

TEST_F(RadioBrowserTest, SearchSendsTheQueryAndNamesTheProgram) {
  RadioBrowserTestServer server(ca, stations);
  UseServer(server);
  StationQuery query;
  query.Tag = "rock";
  query.CountryCode = "de";
  query.Limit = 10;
  StationSearchResult result = AskForStations(StationSearchPath(query));
  ASSERT_EQ(result.Failure, DirectoryFailure::None) << result.Error;
  ASSERT_EQ(result.Stations.size(), 1u) << "the station whose last check failed is left out";
  EXPECT_EQ(result.Stations[0].Name, "Airwave Test Radio");

  query.HideBroken = false;
  result = AskForStations(StationSearchPath(query));
  ASSERT_EQ(result.Stations.size(), 2u);
  EXPECT_EQ(result.Stations[0].Name, "Broken Signal Radio") << "most votes first";

  std::vector<RadioBrowserTestServer::Request> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const RadioBrowserTestServer::Request& first = requests[0];
  EXPECT_EQ(first.Path, "/json/stations/search");
  EXPECT_EQ(first.Params, (std::map<std::string, std::string>{{"tag", "rock"},
                                                              {"countrycode", "DE"},
                                                              {"order", "votes"},
                                                              {"reverse", "true"},
                                                              {"limit", "10"},
                                                              {"hidebroken", "true"}}));
  EXPECT_EQ(first.Header("User-Agent"), "Airwavebottler/0.7.1.9");
  EXPECT_EQ(first.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
  EXPECT_TRUE(StartsWith(first.Head, "GET /json/stations/search?tag=rock&countrycode=DE&")) << first.Head;

  // The server for this run stands over the setting, which stays as it was.
  Settings.RadioBrowserServer = "127.0.0.1:" + std::to_string(UnusedPort());
  const std::string setting = Settings.RadioBrowserServer.Get();
  SetRadioBrowserServerForRun(server.Server());
  EXPECT_EQ(AskForStations(StationSearchPath(query)).Stations.size(), 2u);
  EXPECT_EQ(Settings.RadioBrowserServer.Get(), setting);
}

TEST_F(RadioBrowserTest, FailsOverOnAConnectionFailureOrA5xxOnly) {
  RadioBrowserTestServer failing(ca, stations);
  failing.Route("/json/stations/search", [](const auto&) { return RadioBrowserTestServer::Status(503, "Service Unavailable"); });
  RadioBrowserTestServer good(ca, stations);
  const ApiServer dead{"127.0.0.1", UnusedPort()};

  Strings asked;
  WebAnswer answer = AskDirectory(StationSearchPath({}), {dead, failing.Server(), good.Server()},
                                  [&](const std::string& server) { asked.push_back(server); });
  ASSERT_EQ(answer.Failure, DirectoryFailure::None) << answer.Error;
  EXPECT_EQ(DecodeStations(answer.Body).Stations.size(), 5u);
  EXPECT_EQ(asked, (Strings{dead.Text(), failing.Server().Text(), good.Server().Text()}));
  EXPECT_EQ(failing.RequestPaths(), Strings{"/json/stations/search"});

  // A 404 is the request's fault: no other server is asked.
  RadioBrowserTestServer missing(ca, stations);
  missing.Route("/json/stations/search", [](const auto&) { return RadioBrowserTestServer::Status(404, "Not Found"); });
  answer = AskDirectory(StationSearchPath({}), {missing.Server(), good.Server()}, {});
  EXPECT_EQ(answer.Failure, DirectoryFailure::HttpStatus);
  EXPECT_EQ(answer.Error, missing.Server().Text() + ": answered 404 Not Found.");
  EXPECT_EQ(good.Requests().size(), 1u);

  answer = AskDirectory(StationSearchPath({}), {dead, failing.Server()}, {});
  EXPECT_EQ(answer.Failure, DirectoryFailure::ServerError);
  EXPECT_EQ(answer.Error, "None of the 2 directory servers answered; the last: " + failing.Server().Text() +
                              ": answered 503 Service Unavailable.");
}

TEST_F(RadioBrowserTest, HostileAnswersEndWithAReason) {
  using Reply = RadioBrowserTestServer::Reply;
  auto head = [](std::string_view lines) { return "HTTP/1.1 200 OK\r\n" + std::string(lines) + "\r\n"; };
  auto raw = [](std::string head, std::string body = "", int dripMs = 0, uint64_t filler = 0, bool stall = false) {
    Reply reply;
    reply.Head = std::move(head);
    reply.Body = std::move(body);
    reply.DripMs = dripMs;
    reply.Filler = filler;
    reply.Stall = stall;
    return reply;
  };
  struct Case {
    const char* what;
    Reply reply;
    DirectoryFailure failure;
    const char* reason;
    double mostSeconds;
  };
  const Case cases[] = {
      {"100 MB without a length", raw(head("Content-Type: application/json\r\n"), "[", 0, 100u << 20),
       DirectoryFailure::TooLarge, "larger than 16 MiB", 8},
      {"100 MB announced", raw(head("Content-Length: 104857600\r\n"), "[", 0, 100u << 20),
       DirectoryFailure::TooLarge, "larger than 16 MiB", 2},
      {"10000-deep nesting", RadioBrowserTestServer::Json(std::string(10000, '[') + std::string(10000, ']')),
       DirectoryFailure::TooDeep, "nested deeper than 32 levels", 2},
      {"wrong types", RadioBrowserTestServer::Json(R"({"stationuuid":1,"url":[]})"), DirectoryFailure::WrongShape,
       "not a list of stations", 2},
      {"a web page", raw(head("Content-Type: text/html\r\n"), "<!DOCTYPE html><p>Down for maintenance</p>"),
       DirectoryFailure::NotJson, "web page instead of JSON", 2},
      {"broken UTF-8", RadioBrowserTestServer::Json("[{\"name\":\"\xFF\xFE\"}]"), DirectoryFailure::NotJson,
       "ill-formed UTF-8", 2},
      {"a slow drip", raw(head("Content-Type: application/json\r\n"), std::string(5000, ' '), 20),
       DirectoryFailure::Unreachable, "the answer took too long", 4},
      {"a stall after the head", raw(head("Content-Length: 1000\r\n"), "[", 0, 0, true),
       DirectoryFailure::Unreachable, "Read timed out", 4},
      {"a redirect loop", raw("HTTP/1.1 302 Found\r\nLocation: /json/stations/search?again\r\n\r\n"),
       DirectoryFailure::Redirects, "more than 5 redirects", 4},
      {"a redirect to plain http", raw("HTTP/1.1 301 Moved\r\nLocation: http://127.0.0.1:9/json\r\n\r\n"),
       DirectoryFailure::Redirects, "plain http is not followed", 2},
      {"no HTTP", raw("SSH-2.0-OpenSSH_9.2\r\n\r\n"), DirectoryFailure::Unreachable, "not HTTP", 2},
      {"a 500", RadioBrowserTestServer::Status(500, "Internal Server Error"), DirectoryFailure::ServerError,
       "answered 500 Internal Server Error", 2},
  };
  // The drip and the stall outlast these limits; the huge answers do not.
  SetDirectoryTimeoutsForTesting({2000, 1000, 2000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RadioBrowserTestServer server(ca, stations);
    server.Route("/json/stations/search", [&c](const auto&) { return c.reply; });
    UseServer(server);
    SetDirectoryTimeoutsForTesting({2000, 1000, c.failure == DirectoryFailure::TooLarge ? 20000 : 2000});
    Clock::time_point start = Clock::now();
    StationSearchResult result = AskForStations(StationSearchPath({}));
    EXPECT_EQ(result.Failure, c.failure);
    EXPECT_NE(result.Error.find(c.reason), std::string::npos) << result.Error;
    EXPECT_TRUE(result.Stations.empty());
    EXPECT_LT(SecondsSince(start), c.mostSeconds);
  }
}

TEST_F(RadioBrowserTest, CertificatesAreVerified) {
  TestCa stranger("Another CA");
  RadioBrowserTestServer server(stranger, stations);
  UseServer(server);
  StationSearchResult result = AskForStations(StationSearchPath({}));
  EXPECT_EQ(result.Failure, DirectoryFailure::Unreachable);
  EXPECT_EQ(result.Error, server.Server().Text() + ": TLS certificate is not trusted (unknown issuer).");
  EXPECT_TRUE(server.Requests().empty());

  Settings.RadioBrowserServer = "127.0.0.1:x";
  EXPECT_EQ(AskForStations(StationSearchPath({})).Failure, DirectoryFailure::BadSetting);
}

TEST_F(RadioBrowserTest, ServersComeFromTheListOnceAndInAnyOrder) {
  RadioBrowserTestServer server(ca, stations);
  // Each name stands once for each of its addresses; a name that is none is left out.
  server.Route("/json/servers", [](const auto&) {
    return RadioBrowserTestServer::Json(R"([{"ip":"127.0.0.1","name":"127.0.0.1"},)"
                                        R"({"ip":"::1","name":"127.0.0.1"},)"
                                        R"({"ip":"127.0.0.2","name":"evil\r\nHost: elsewhere"}])");
  });
  SetServerListHostForTesting(server.Server());
  for (int search = 0; search < 2; ++search) {
    StationSearchResult result = AskForStations(StationSearchPath({}));
    ASSERT_EQ(result.Failure, DirectoryFailure::None) << result.Error;
    EXPECT_EQ(result.Stations.size(), 5u);
  }
  EXPECT_EQ(server.RequestPaths(), (Strings{"/json/servers", "/json/stations/search", "/json/stations/search"}));
  for (const auto& request : server.Requests())
    EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));

  // No list: the reason names the list's host.
  const ApiServer dead{"127.0.0.1", UnusedPort()};
  SetServerListHostForTesting(dead);
  StationSearchResult result = AskForStations(StationSearchPath({}));
  EXPECT_EQ(result.Failure, DirectoryFailure::Unreachable);
  EXPECT_EQ(result.Error, dead.Text() + ": Connection refused.");
}

TEST_F(RadioBrowserTest, RequestsDeliverOnTheMainThreadAndACancelEndsThem) {
  RadioBrowserTestServer server(ca, stations);
  UseServer(server);
  Strings progress;
  std::optional<StationSearchResult> result;
  StationQuery query;
  query.Name = "radio";
  query.Order = StationOrder::Name;
  auto search = StationRequest::Search(
      query, [&](StationSearchResult& found) { result = std::move(found); },
      [&](const std::string& server) { progress.push_back(server); });
  EXPECT_TRUE(search->Running());
  Await(search, result);
  ASSERT_TRUE(result);
  EXPECT_FALSE(search->Running());
  EXPECT_EQ(progress, Strings{server.Server().Text()});
  Strings names;
  for (const RadioStation& station : result->Stations) names.push_back(station.Name);
  EXPECT_EQ(names, (Strings{"Airwave Test Radio", "Caf\u00e9 \u00dcnicode \u03a9 Radio", "Evil\x1b[2J Radio"}));

  result.reset();
  auto found = StationRequest::LookUp(kLocalStationUuid, [&](StationSearchResult& r) { result = std::move(r); });
  Await(found, result);
  ASSERT_EQ(result->Stations.size(), 1u);
  EXPECT_EQ(result->Stations[0].Uuid, kLocalStationUuid);
  result.reset();
  auto unknown = StationRequest::LookUp("00000000-0000-0000-0000-000000000000",
                                        [&](StationSearchResult& r) { result = std::move(r); });
  Await(unknown, result);
  EXPECT_EQ(result->Failure, DirectoryFailure::NotFound);
  EXPECT_EQ(result->Error, "No station of the directory has the id 00000000-0000-0000-0000-000000000000.");

  // A server that holds the answer back: the cancel, not a time-out, ends the worker.
  SetDirectoryTimeoutsForTesting({2000, 20000, 30000});
  server.Route("/json/stations/search", [](const auto&) {
    RadioBrowserTestServer::Reply stall;
    stall.Stall = true;
    return stall;
  });
  bool delivered = false;
  auto stalled = StationRequest::Search(query, [&](StationSearchResult&) { delivered = true; });
  ASSERT_TRUE(RunUntilPolled(frontEnd, [&] { return server.Requests().size() == 4; }, std::chrono::seconds(10)));
  Clock::time_point start = Clock::now();
  stalled->Cancel();
  EXPECT_FALSE(stalled->Running());
  EXPECT_TRUE(RunUntilPolled(frontEnd, [] { return RunningRadioBrowserWorkers() == 0; }, std::chrono::seconds(10)));
  EXPECT_LT(SecondsSince(start), 2.0);
  frontEnd.RunPending();
  EXPECT_FALSE(delivered);
}

TEST_F(RadioBrowserTest, ARecordedStationCountsItsClickOnce) {
  station::IcyServerOptions options;
  options.headers = {"icy-name:Local", "icy-metaint:16000", "content-type:audio/mpeg"};
  station::IcyServer icy(options);
  RadioBrowserTestServer server(ca, RadioBrowserStations("http://127.0.0.1:" + std::to_string(icy.Port()) + "/"));
  UseServer(server);
  StationSearchResult found = AskForStations(StationLookupPath(kLocalStationUuid));
  ASSERT_EQ(found.Stations.size(), 1u) << found.Error;
  const RadioStation station = found.Stations[0];

  std::string reason;
  EXPECT_EQ(RecordFoundStation(station, reason), StartResult::Started);
  EXPECT_EQ(reason, "");
  EXPECT_EQ(frontEnd.addressTexts, Strings{"127.0.0.1:" + std::to_string(icy.Port()) + "/"});
  EXPECT_TRUE(server.WaitForClicks(kLocalStationUuid, 1));
  ASSERT_TRUE(icy.WaitForRequests(1, 10000));
  DisconnectClick();
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd));
  // A start of the same address by hand, or of another, counts nothing more.
  BottleThisStart(station.UrlResolved, "");
  DisconnectClick();
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd));
  EXPECT_EQ(server.Clicks(kLocalStationUuid), 1);

  // Picked in the box and started from there: counted; unless the user said no.
  EXPECT_EQ(PutStationIntoAddressBox(station), "");
  BottleThisStart(frontEnd.addressTexts.back(), "");
  EXPECT_TRUE(server.WaitForClicks(kLocalStationUuid, 2));
  DisconnectClick();
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd));
  Settings.CountStationClicks = false;
  EXPECT_EQ(RecordFoundStation(station, reason), StartResult::Started);
  DisconnectClick();
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd));
  EXPECT_EQ(server.Clicks(kLocalStationUuid), 2);

  // An HLS station goes nowhere.
  StationSearchResult hls = AskForStations(StationLookupPath("5e0c1a7e-0003-4c2d-9a3b-000000000003"));
  ASSERT_EQ(hls.Stations.size(), 1u);
  size_t boxTexts = frontEnd.addressTexts.size();
  EXPECT_EQ(RecordFoundStation(hls.Stations[0], reason), StartResult::Ignored);
  EXPECT_EQ(reason, "The station is an HLS stream, which cannot be recorded yet.");
  EXPECT_EQ(frontEnd.addressTexts.size(), boxTexts);

  ClickAnswer click = SendStationClick(kLocalStationUuid);
  EXPECT_TRUE(click.Ok);
  EXPECT_EQ(click.Url, station.UrlResolved);
}

TEST_F(RadioBrowserTest, IconsComeOnceEachAndCappedInSize) {
  RadioBrowserTestServer server(ca, stations);
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(100, 'p');
  server.Route("/icon.png", [&](const auto&) {
    RadioBrowserTestServer::Reply reply = RadioBrowserTestServer::Json(png);
    reply.Head = ReplaceAll(reply.Head, "application/json", "image/png");
    return reply;
  });
  server.Route("/huge.png", [](const auto&) {
    RadioBrowserTestServer::Reply reply;
    reply.Head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n";
    reply.Filler = kMaxFaviconBytes + 1;
    return reply;
  });
  server.Route("/page", [](const auto&) {
    RadioBrowserTestServer::Reply reply;
    reply.Head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    reply.Body = "<html></html>";
    return reply;
  });
  // Icons are often plain http, and often behind a redirect to https.
  CannedHttpServer plain;
  const std::string base = "https://127.0.0.1:" + std::to_string(server.Port());
  plain.Serve("icon.png", CannedHttpServer::Answer("HTTP/1.0 302 Found\r\nLocation: " + base + "/icon.png\r\n\r\n"));
  const std::string redirected = "http://127.0.0.1:" + std::to_string(plain.Port()) + "/icon.png";

  std::map<std::string, std::string> icons;
  FaviconFetcher fetcher([&](const std::string& url, const std::string& bytes) { icons[url] = bytes; }, 2);
  for (const std::string& url : {base + "/icon.png", base + "/icon.png", base + "/huge.png", base + "/page",
                                 redirected, std::string("ftp://127.0.0.1/icon.png")})
    fetcher.Fetch(url);
  EXPECT_TRUE(RunUntilPolled(frontEnd, [&] { return fetcher.Pending() == 0; }));
  EXPECT_EQ(icons, (std::map<std::string, std::string>{{base + "/icon.png", png},
                                                       {base + "/huge.png", ""},
                                                       {base + "/page", ""},
                                                       {redirected, png},
                                                       {"ftp://127.0.0.1/icon.png", ""}}));
  Strings paths = server.RequestPaths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/icon.png"), 2) << "once directly, once through the redirect";

  // A new search drops what waits.
  icons.clear();
  server.Route("/slow.png", [](const auto&) {
    RadioBrowserTestServer::Reply stall;
    stall.Stall = true;
    return stall;
  });
  fetcher.Fetch(base + "/slow.png");
  fetcher.CancelAll();
  EXPECT_EQ(fetcher.Pending(), 0u);
  EXPECT_TRUE(RunUntilPolled(frontEnd, [] { return RunningRadioBrowserWorkers() == 0; }));
  frontEnd.RunPending();
  EXPECT_TRUE(icons.empty());
}

}  // namespace
