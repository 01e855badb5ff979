// Recording https stations: the recording worker, the start action, a
// redirect and the playlist resolver over TLS, against the tests' TLS server
// speaking ICY with a certificate from a CA made by the test.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "IcyServer.h"
#include "RecordingHarness.h"
#include "TempDir.h"
#include "TlsTestServer.h"
#include "actions/RecorderActions.h"
#include "config/Settings.h"
#include "documents/DocumentFile.h"
#include "engine/DocumentRecord.h"
#include "engine/Handshake.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "net/TlsSession.h"

using station::DeterministicAudio;
using station::IcyMetadataBlock;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint64_t kMetaint = 1000;

// The head and six blocks of a station; "A - One" from block 2, "B - Two" from block 4.
std::string IcyAnswer() {
  std::string answer = "ICY 200 OK\r\nicy-name:Secure Radio\r\ncontent-type:audio/mpeg\r\nicy-metaint:1000\r\n\r\n";
  for (uint64_t block = 0; block < 6; ++block) {
    answer += DeterministicAudio(block * kMetaint, kMetaint);
    answer += IcyMetadataBlock(block < 2 ? "" : block < 4 ? "StreamTitle='A - One';" : "StreamTitle='B - Two';");
  }
  return answer;
}

// A TLS server that reads one request and answers it with `answer`.
TlsTestServer::Script Answering(std::string answer, std::string* request = nullptr) {
  return [answer = std::move(answer), request](TlsServerConnection& connection) {
    std::string received;
    connection.ReceiveUntil("\r\n\r\n", &received);
    if (request) *request = received;
    connection.Send(answer);
  };
}

class TlsRecordingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Settings.SplitFiles = true;
    Settings.CreateSonglist = true;
    // Generous: a TLS handshake under ThreadSanitizer on a busy machine takes its time.
    SetEngineTimeoutsForTesting({10000, 10000});
    ca.WriteCertificate(caFile);
    SetExtraCaFile(caFile);
    frontEnd.onStart = [this] {
      BottleThisStart(frontEnd.addressTexts.empty() ? frontEnd.addedAddresses.back() : frontEnd.addressTexts.back(),
                      "");
    };
  }
  void TearDown() override {
    EngineTest::TearDown();
    SetExtraCaFile(std::nullopt);
  }

  // What every recording of IcyAnswer leaves: the first file, both songs and the song list.
  void ExpectTheStationRecorded() {
    const std::string first = StreamClient.FirstFileName;
    EXPECT_EQ(ReadTestFile(dest / first), DeterministicAudio(0, 2 * kMetaint));
    EXPECT_EQ(ReadTestFile(dest / "A - One [Airwavebottler].mp3"), DeterministicAudio(2 * kMetaint, 2 * kMetaint));
    EXPECT_EQ(ReadTestFile(dest / "B - Two [Airwavebottler].mp3"), DeterministicAudio(4 * kMetaint, 2 * kMetaint));
    EXPECT_EQ(StreamClient.SongCount.Get(), 2);
    EXPECT_EQ(StreamClient.StreamName.Get(), "Secure Radio");
    EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed gracefully.");
    EXPECT_TRUE(StreamClient.Secure);
  }
  std::string SongList() { return ReadTestFile(RecordingDocumentPath(CurrentRecordingRecord(), ".txt")); }

  TempDir caDir;
  std::string caFile = caDir / "ca.pem";
  TestCa ca;
  TlsCredentials good = ca.Issue({"localhost", "127.0.0.1"});
};

TEST_F(TlsRecordingTest, RecordsAnHttpsStationAsAnHttpOne) {
  std::string request;
  TlsTestServer server(good, Answering(IcyAnswer(), &request));
  const std::string address = "https://localhost:" + std::to_string(server.Port()) + "/live";
  ASSERT_EQ(BottleThisStart(address, ""), StartResult::Started);
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd));
  ExpectTheStationRecorded();
  // The scheme stays in the recent list and in the song list; the request
  // is the one a plain station gets, the host alone in Host: and Referer:.
  EXPECT_EQ(frontEnd.addedAddresses, std::vector<std::string>{address});
  EXPECT_NE(SongList().find("Stream Address: " + address + "\r\n"), std::string::npos) << SongList();
  EXPECT_EQ(request, BuildStreamRequest("localhost", "live", OwnUserAgent()));
  EXPECT_EQ(StreamClient.Port.Get(), server.Port());
}

TEST_F(TlsRecordingTest, CertificateThatFailsEndsWithWhyAndRecordsNothing) {
  TestCa stranger("Unknown Test CA");
  struct Case {
    const char* name;
    TlsCredentials credentials;
    const char* host;
    std::string reason;
  };
  const Case cases[] = {
      {"expired", ca.Issue({"localhost", "127.0.0.1"}, -2 * 86400, -86400), "localhost",
       "TLS certificate has expired."},
      {"wrong host name", ca.Issue({"other.example"}), "localhost", "TLS certificate is not for host localhost."},
      {"unknown CA", stranger.Issue({"localhost", "127.0.0.1"}), "127.0.0.1",
       "TLS certificate is not trusted (unknown issuer)."},
  };
  // A station, and a playlist served with such a certificate: the same
  // reason, nothing recorded and nothing started.
  for (bool playlist : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(playlist ? "playlist, " : "station, ") + c.name);
      frontEnd.console.clear();
      bool answered = false;
      TlsTestServer server(c.credentials, [&](TlsServerConnection&) { answered = true; });
      const std::string address =
          std::string("https://") + c.host + ":" + std::to_string(server.Port()) + (playlist ? "/a.pls" : "/");
      ASSERT_EQ(BottleThisStart(address, ""), playlist ? StartResult::Resolving : StartResult::Started);
      ASSERT_TRUE(RunUntilEngineIdle(frontEnd));
      if (playlist) {
        EXPECT_EQ(frontEnd.console, std::vector<std::string>{c.reason});
        EXPECT_EQ(frontEnd.startPresses, 0);
      } else {
        EXPECT_EQ(StreamClient.StopReason.Get(), c.reason);
        EXPECT_EQ(frontEnd.console.back(), c.reason);
      }
      EXPECT_FALSE(answered);
      EXPECT_TRUE(ListFolder(dest.Path()).empty());
    }
  }
}

TEST_F(TlsRecordingTest, StalledHandshakeEndsOnAStopAtOnceOrAfterTheConnectTimeOut) {
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop" : "time-out");
    SetEngineTimeoutsForTesting({stop ? 20000 : 300, 2000});
    // The server accepts and never answers the ClientHello.
    TlsTestServer server(std::nullopt, [](TlsServerConnection& connection) {
      while (!connection.Receive().empty()) {
      }
    });
    ASSERT_EQ(BottleThisStart("https://127.0.0.1:" + std::to_string(server.Port()) + "/", ""),
              StartResult::Started);
    const auto started = Clock::now();
    if (stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_TRUE(DisconnectClick());
    }
    ASSERT_TRUE(RunUntilEngineIdle(frontEnd));
    if (stop) {
      EXPECT_LT(Clock::now() - started, std::chrono::seconds(10)) << "long before the connect time-out";
    }
    EXPECT_EQ(StreamClient.StopReason.Get(), stop ? "Connection closed." : "TLS handshake timed out.");
    EXPECT_TRUE(ListFolder(dest.Path()).empty());
  }
}

TEST_F(TlsRecordingTest, RedirectFromHttpToHttps) {
  TlsTestServer target(good, Answering(IcyAnswer()));
  const std::string location = "https://localhost:" + std::to_string(target.Port()) + "/live";
  station::IcyServerOptions options;
  options.statusLine = "HTTP/1.1 302 Found";
  options.headers = {"Location: " + location};
  station::IcyServer redirecting(options);
  ASSERT_EQ(BottleThisStart("127.0.0.1:" + std::to_string(redirecting.Port()) + "/", ""), StartResult::Started);
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd));
  EXPECT_EQ(frontEnd.addressTexts, std::vector<std::string>{location});
  EXPECT_EQ(frontEnd.startPresses, 1);
  ExpectTheStationRecorded();
}

TEST_F(TlsRecordingTest, HttpsPlaylistListingAnHttpsStream) {
  TlsTestServer stream(good, Answering(IcyAnswer()));
  const std::string streamAddress = "https://localhost:" + std::to_string(stream.Port()) + "/live";
  std::string playlistRequest;
  TlsTestServer playlist(
      good, Answering("HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n[playlist]\r\nNumberOfEntries=1\r\nFile1=" +
                          streamAddress + "/\r\nTitle1=Secure Radio\r\n",
                      &playlistRequest));
  const std::string playlistAddress = "https://localhost:" + std::to_string(playlist.Port()) + "/radio.pls";
  ASSERT_EQ(BottleThisStart(playlistAddress, ""), StartResult::Resolving);
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd));
  EXPECT_EQ(playlistRequest,
            "GET /radio.pls HTTP/1.0\r\nHost: localhost\r\nReferer: https://localhost\r\nAccept: */*\r\n"
            "User-Agent: Airwavebottler 0.7.1.9\r\n\r\n");
  // The stream's address, found in the playlist and started.
  EXPECT_EQ(frontEnd.addedAddresses, (std::vector<std::string>{streamAddress, streamAddress}));
  ExpectTheStationRecorded();
}

}  // namespace
