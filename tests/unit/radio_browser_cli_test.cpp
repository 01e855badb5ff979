// airwavebottler-cli and the Radio Browser directory, end to end: the built
// program searches a local API server over HTTPS (its CA given with
// --ca-file), records the station it found there, a local ICY station, by
// its id, and the server sees the click counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "IcyServer.h"
#include "PlaylistServer.h"
#include "RadioBrowserTestServer.h"
#include "TempDir.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

Strings Lines(const std::string& text) {
  Strings lines = Explode("\n", text);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

class RadioBrowserCliTest : public ::testing::Test {
 protected:
  RadioBrowserCliTest() { ca.WriteCertificate(caFile); }

  // The options that point the recorder at the test's server and CA, with a home of its own.
  Strings With(Strings arguments, const RadioBrowserTestServer& server) {
    arguments.insert(arguments.end(),
                     {"--radio-browser-server", server.Server().Text(), "--ca-file", caFile, "--home", home.Path()});
    return arguments;
  }

  station::IcyServer icy{[] {
    station::IcyServerOptions options;
    options.headers = {"icy-name:Airwave Test Radio", "icy-metaint:8000", "content-type:audio/mpeg"};
    options.metaInterval = 8000;
    options.bytesPerSecond = 16000;
    options.burstBytes = 16000;
    options.metadata = [](uint64_t block) { return block == 0 ? "StreamTitle='Test Artist - Test Song';" : ""; };
    return options;
  }()};
  const std::string icyAddress = "127.0.0.1:" + std::to_string(icy.Port()) + "/";
  TestCa ca;
  TempDir dest;
  TempDir home;
  TempDir scratch;
  std::string caFile = scratch / "ca.pem";
};

TEST_F(RadioBrowserCliTest, SearchesRecordsAStationByItsIdAndCountsTheClick) {
  RadioBrowserTestServer server(ca, RadioBrowserStations("http://" + icyAddress));

  CliRun json = RunCli(With({"search", "airwave", "--json"}, server), scratch.Path());
  ASSERT_EQ(json.status, 0) << json.out << json.err;
  Strings found = Lines(json.out);
  ASSERT_EQ(found.size(), 1u) << json.out;
  nlohmann::json station = nlohmann::json::parse(found[0]);
  EXPECT_EQ(station["stationuuid"], kLocalStationUuid);
  EXPECT_EQ(station["address"], icyAddress);
  EXPECT_EQ(station["kind"], "stream");

  // Piped, the table is not cut; the name's escape sequence is not sent on.
  CliRun table = RunCli(With({"search", "--tag", "rock", "--country", "de", "--order", "name", "--limit", "5"}, server),
                        scratch.Path());
  ASSERT_EQ(table.status, 0) << table.err;
  Strings rows = Lines(table.out);
  ASSERT_EQ(rows.size(), 2u) << table.out;
  EXPECT_TRUE(StartsWith(rows[0], "Name ")) << rows[0];
  EXPECT_TRUE(StartsWith(rows[1], "Airwave Test Radio ")) << rows[1];
  EXPECT_TRUE(EndsWith(rows[1], "  " + icyAddress)) << rows[1];
  CliRun evil = RunCli(With({"search", "evil"}, server), scratch.Path());
  EXPECT_EQ(evil.out.find('\x1b'), std::string::npos) << evil.out;
  EXPECT_NE(evil.out.find("Evil [2J Radio"), std::string::npos) << evil.out;

  CliRun record = RunCli(With({"record", "--station", kLocalStationUuid, "--for", "2", "--dest", dest.Path()}, server),
                         scratch.Path());
  ASSERT_EQ(record.status, 0) << record.out << record.err;
  EXPECT_EQ(Lines(record.out).front(), "Station \"Airwave Test Radio\": " + icyAddress);
  Strings files = ListFolder(dest.Path());
  ASSERT_EQ(files.size(), 1u) << record.out;
  EXPECT_GT(fs::file_size(dest.Path() + "/" + files[0]), 16000u);
  EXPECT_EQ(server.Clicks(kLocalStationUuid), 1);
  Strings paths = server.RequestPaths();
  EXPECT_EQ(Strings(paths.end() - 2, paths.end()),
            (Strings{std::string("/json/stations/byuuid/") + kLocalStationUuid, std::string("/json/url/") + kLocalStationUuid}));
  ASSERT_EQ(icy.Requests().size(), 1u);
}

TEST_F(RadioBrowserCliTest, StationsThatCannotBeRecordedAndDirectoriesThatFail) {
  RadioBrowserTestServer server(ca, RadioBrowserStations("http://" + icyAddress));
  struct Case {
    Strings arguments;
    int status;
    const char* lastLine;
  };
  const Case cases[] = {
      {{"record", "--station", "5e0c1a7e-0003-4c2d-9a3b-000000000003"}, 1,
       "The station is an HLS stream, which cannot be recorded yet."},
      {{"record", "--station", "5e0c1a7e-00ff-4c2d-9a3b-0000000000ff"}, 1,
       "No station of the directory has the id 5e0c1a7e-00ff-4c2d-9a3b-0000000000ff."},
  };
  for (const Case& c : cases) {
    Strings arguments = c.arguments;
    arguments.insert(arguments.end(), {"--dest", dest.Path()});
    CliRun run = RunCli(With(arguments, server), scratch.Path());
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    ASSERT_FALSE(Lines(run.out).empty()) << run.err;
    EXPECT_EQ(Lines(run.out).back(), c.lastLine);
  }
  EXPECT_EQ(server.Clicks("5e0c1a7e-0003-4c2d-9a3b-000000000003"), 0);
  EXPECT_TRUE(icy.Requests().empty());

  // A server that is not there: the reason on standard error, nothing on standard output.
  const std::string dead = "127.0.0.1:" + std::to_string(UnusedPort());
  CliRun failed = RunCli({"search", "jazz", "--radio-browser-server", dead, "--home", home.Path()}, scratch.Path());
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "airwavebottler-cli: " + dead + ": Connection refused.\n");

  for (const Strings& usage : {Strings{"search", "a", "b"}, Strings{"search", "--limit", "0"},
                               Strings{"search", "--order", "random"}, Strings{"record", "--tag", "rock", "x"},
                               Strings{"resolve", "x.pls", "--station", kLocalStationUuid},
                               Strings{"search", "--radio-browser-server", "http://mirror.example.org"}}) {
    CliRun run = RunCli(usage, scratch.Path());
    EXPECT_EQ(run.status, 2) << usage[1] << ": " << run.err;
  }
}

}  // namespace
