// Recording again after the network has ended a recording (the Reconnect
// option), against the in-process ICY server with a fault on one connection
// and a stream on the next that goes on where the first broke off.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "IcyServer.h"
#include "RecordingHarness.h"
#include "SameBytes.h"
#include "TempDir.h"
#include "actions/RecorderActions.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "documents/DocumentFile.h"
#include "engine/DocumentRecord.h"
#include "engine/Reconnect.h"
#include "engine/StreamAddress.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "text/Clock.h"
#include "text/FileNames.h"
#include "text/TextUtil.h"

using station::DeterministicAudio;
using station::IcyMetadataBlock;
using station::IcyServer;
using station::IcyServerOptions;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint64_t kMetaint = 1000;
const std::string kSongA = "A - One [Airwavebottler].mp3";
const std::string kSongB = "B - Two [Airwavebottler].mp3";

std::string Audio(uint64_t firstBlock, uint64_t blocks) {
  return DeterministicAudio(firstBlock * kMetaint, blocks * kMetaint);
}

// No title for blocks 0-1, "A - One" for blocks 2-4, "B - Two" from block 5 on.
std::string TitleOf(uint64_t block) {
  if (block < 2) return "";
  return block < 5 ? "StreamTitle='A - One';StreamUrl='';" : "StreamTitle='B - Two';StreamUrl='';";
}

IcyServerOptions Station(uint64_t blocks) {
  IcyServerOptions options;
  options.headers = {"icy-name:Test Radio", "content-type:audio/mpeg", "icy-metaint:" + std::to_string(kMetaint)};
  options.metaInterval = kMetaint;
  options.metadata = TitleOf;
  options.audioLimit = blocks * kMetaint;
  options.lifetimeMs = 30000;
  return options;
}

// The body bytes of the station's blocks before `block`.
uint64_t BodyBytesBefore(uint64_t block) {
  uint64_t bytes = 0;
  for (uint64_t b = 0; b < block; ++b) bytes += kMetaint + IcyMetadataBlock(TitleOf(b)).size();
  return bytes;
}

bool Shown(const std::vector<std::string>& console, const std::string& text) {
  return std::find(console.begin(), console.end(), text) != console.end();
}

class ReconnectTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    frontEnd.showEveryText = true;
    Settings.Reconnect = true;
    SetReconnectDelayForTesting(1);
  }

  static std::string Address(const IcyServer& server) { return "127.0.0.1:" + std::to_string(server.Port()) + "/"; }
  int ReconnectTexts() const {
    return static_cast<int>(std::count_if(frontEnd.console.begin(), frontEnd.console.end(),
                                          [](const std::string& text) { return StartsWith(text, "Reconnecting in "); }));
  }

};

TEST(ReconnectDelay, DoublesFromTwoSecondsUpToAMinute) {
  const std::pair<int, int> cases[] = {{1, 2000},  {2, 4000},  {3, 8000},  {4, 16000},
                                       {5, 32000}, {6, 60000}, {10, 60000}, {1000, 60000}};
  for (auto [tryNumber, ms] : cases) EXPECT_EQ(ReconnectDelay(tryNumber).count(), ms) << tryNumber;
  EXPECT_EQ(ReconnectingText("Reconnecting in {s} s (try {n})...", std::chrono::milliseconds(60000), 7),
            "Reconnecting in 60 s (try 7)...");
  EXPECT_EQ(ReconnectingText("{n}. Versuch in {s} s", std::chrono::milliseconds(1), 2), "2. Versuch in 1 s");
}

// The first connection breaks off inside a block; the second one starts at
// the block where the first broke off, or later, as a live stream goes on
// while the connection is away; connections after it are turned away, so
// that the recording ends once the tries are used up.
TEST_F(ReconnectTest, ADropResumesTheSameRecordingInItsFiles) {
  struct Case {
    const char* name;
    uint64_t dropInBlock;  // the first connection ends in the middle of this block
    bool reset = false;    // by a reset (else: closed by the server) ...
    bool stall = false;    // ... or it stalls until the read time-out
    uint64_t resumeAt = 0;  // the block the second connection starts with
    std::vector<std::pair<std::string, std::string>> files;  // name (empty: the first file), content
  };
  const Case cases[] = {
      // The song goes on in its file: nothing lost but the broken block's
      // bytes, which the second connection sends again.
      {"reset mid-song, the same title after it", 3, true, false, 3,
       {{"", Audio(0, 2)}, {kSongA, Audio(2, 3)}, {kSongB, Audio(5, 3)}}},
      {"stalled mid-song", 3, false, true, 3, {{"", Audio(0, 2)}, {kSongA, Audio(2, 3)}, {kSongB, Audio(5, 3)}}},
      // While the connection was away the station moved on to the next song.
      {"closed mid-song, a new title after it", 3, false, false, 5,
       {{"", Audio(0, 2)}, {kSongA, Audio(2, 1)}, {kSongB, Audio(5, 3)}}},
      // Before the first title the first file goes on; there is no second one.
      {"reset before the first title", 1, true, false, 1,
       {{"", Audio(0, 2)}, {kSongA, Audio(2, 3)}, {kSongB, Audio(5, 3)}}},
  };
  Settings.SplitFiles = true;
  Settings.CreateSonglist = true;
  Settings.CreatePlaylist = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : ListFolder(dest.Path())) std::filesystem::remove(dest / name);
    frontEnd.console.clear();
    IcyServerOptions options = Station(8);
    options.forConnection = [&c](size_t connection, IcyServerOptions& own) {
      const uint64_t dropAt = BodyBytesBefore(c.dropInBlock) + kMetaint / 2;
      if (connection == 0 && c.stall) own.stallAfterStreamBytes = dropAt;
      if (connection == 0 && !c.stall) own.closeAfterStreamBytes = dropAt;
      if (connection == 0) own.reset = c.reset;
      if (connection == 1) own.audioStart = c.resumeAt * kMetaint;
      if (connection >= 2) own.rawResponse = "HTTP/1.0 404 Not Found\r\n\r\n";
    };
    IcyServer server(options);
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));

    std::vector<std::string> expected = {StreamClient.FirstFileName.Get(), kSongA, kSongB};
    const RecordingRecord record = CurrentRecordingRecord();
    const std::string songList = RecordingDocumentPath(record, ".txt");
    const std::string playlist = RecordingDocumentPath(record, ".m3u");
    expected.push_back(std::filesystem::path(songList).filename());
    expected.push_back(std::filesystem::path(playlist).filename());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(dest.Path()), expected);
    for (const auto& [name, content] : c.files) {
      const std::string file = name.empty() ? StreamClient.FirstFileName.Get() : name;
      EXPECT_TRUE(SameBytes(ReadTestFile(dest / file), content)) << file;
    }
    TSongs songs = StreamClient.Songs.Copy();
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0].Title, "A - One");
    EXPECT_EQ(songs[1].Title, "B - Two");
    EXPECT_EQ(StreamClient.TrackNumber.Get(), 3);
    // One song list for the whole recording, written at its end.
    const std::string list = ReadTestFile(songList);
    EXPECT_NE(list.find("A - One"), std::string::npos);
    EXPECT_NE(list.find("B - Two"), std::string::npos);

    // Both connections, then the tries that the 404 turns away.
    EXPECT_EQ(server.ConnectionCount(), 2 + kMaxReconnectTries);
    EXPECT_EQ(StreamClient.StopReason.Get(), "Service unavailable.");
    EXPECT_EQ(frontEnd.console.back(), "Service unavailable.");
    EXPECT_TRUE(Shown(frontEnd.console, "Reconnecting in 1 s (try 1)..."));
    EXPECT_TRUE(Shown(frontEnd.console, "Reconnecting in 1 s (try 10)..."));
    EXPECT_FALSE(Shown(frontEnd.console, "Reconnecting in 1 s (try 11)..."));
    // The same request each time.
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 12u);
    EXPECT_EQ(requests[1], requests[0]);
  }
}

// Without the option a drop ends the recording as it always has: one
// connection, the drop's reason, no pause, and the files as the drop left them.
TEST_F(ReconnectTest, OffADropEndsTheRecording) {
  Settings.Reconnect = false;
  Settings.SplitFiles = true;
  const std::pair<const char*, bool> cases[] = {{"closed by the server", false}, {"reset", true}};
  for (const auto& [name, reset] : cases) {
    SCOPED_TRACE(name);
    for (const std::string& file : ListFolder(dest.Path())) std::filesystem::remove(dest / file);
    frontEnd.console.clear();
    IcyServerOptions options = Station(8);
    options.closeAfterStreamBytes = BodyBytesBefore(3) + kMetaint / 2;
    options.reset = reset;
    IcyServer server(options);
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    EXPECT_EQ(server.ConnectionCount(), 1);
    EXPECT_EQ(ReconnectTexts(), 0);
    EXPECT_FALSE(StreamClient.StopReason.Get().empty());
    EXPECT_EQ(frontEnd.console.back(), StreamClient.StopReason.Get());
    EXPECT_TRUE(SameBytes(ReadTestFile(dest / StreamClient.FirstFileName.Get()), Audio(0, 2)));
    // The song the drop broke off keeps the whole blocks that came.
    EXPECT_TRUE(SameBytes(ReadTestFile(dest / kSongA), Audio(2, 1)));
  }
}

// Every connection brings two blocks and ends: twelve in a row, more than
// the tries allow, since each one that brings audio starts the count again.
// Then the answers fail, the last one differently from the others.
TEST_F(ReconnectTest, TriesStartAgainAfterAudioAndTheLastTrysReasonEndsTheRecording) {
  constexpr uint64_t kServing = kMaxReconnectTries + 2;
  IcyServerOptions options = Station(0);
  options.metadata = nullptr;
  options.forConnection = [](size_t connection, IcyServerOptions& own) {
    if (connection < kServing) {
      own.audioStart = 2 * connection * kMetaint;
      own.audioLimit = own.audioStart + 2 * kMetaint;
    } else if (connection + 1 < kServing + kMaxReconnectTries) {
      own.rawResponse = "HTTP/1.0 503 Service Unavailable\r\n\r\n";
    } else {
      own.closeAfterStreamBytes = 10;  // the answer comes, the audio does not
      own.audioLimit = UINT64_MAX;
    }
  };
  IcyServer server(options);
  const auto started = Clock::now();
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  const auto took = Clock::now() - started;

  EXPECT_EQ(server.ConnectionCount(), static_cast<int>(kServing + kMaxReconnectTries));
  EXPECT_TRUE(SameBytes(ReadTestFile(dest / StreamClient.FirstFileName.Get()), Audio(0, 2 * kServing)));
  EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed gracefully.");
  EXPECT_EQ(frontEnd.console.back(), "Connection closed gracefully.");
  // A first try after each of the twelve ends, then the nine others.
  EXPECT_EQ(ReconnectTexts(), static_cast<int>(kServing - 1 + kMaxReconnectTries));
  EXPECT_EQ(std::count(frontEnd.console.begin(), frontEnd.console.end(), "Reconnecting in 1 s (try 1)..."),
            static_cast<long>(kServing));
  // The pauses double: 1, 2, 4, ... ms here, 30 at most.
  std::chrono::milliseconds pauses{0};
  for (int tryNumber = 1; tryNumber <= kMaxReconnectTries; ++tryNumber) pauses += ReconnectDelay(tryNumber);
  EXPECT_EQ(pauses.count(), 1 + 2 + 4 + 8 + 16 + 5 * 30);
  EXPECT_GE(took, pauses);
}

// Minutes that the monotonic clock of the test below is ahead.
std::atomic<int> minutesAhead{0};

// The pause between two connections is not in the file: while the recorder
// is away the clock moves ten minutes on, and the songs' indexes and
// lengths leave them out, as the recorded audio does.
TEST_F(ReconnectTest, IndexesAndLengthsFollowTheRecordedAudio) {
  minutesAhead = 0;
  SetMonotonicClockForTesting([] { return SystemMonotonicNow() + minutesAhead / 1440.0; });
  Settings.CreateCUE = true;
  IcyServerOptions options = Station(8);
  options.forConnection = [](size_t connection, IcyServerOptions& own) {
    if (connection == 0) own.closeAfterStreamBytes = BodyBytesBefore(3) + kMetaint / 2;  // in song A
    if (connection == 1) {
      minutesAhead = 10;
      own.audioStart = 3 * kMetaint;
    }
    if (connection >= 2) own.rawResponse = "HTTP/1.0 404 Not Found\r\n\r\n";
  };
  IcyServer server(options);
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  const TSongs songs = StreamClient.Songs.Copy();
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_TRUE(songs[0].Duration.starts_with("00:00:0")) << songs[0].Duration;
  EXPECT_EQ(songs[1].IndexTime, "00:00:00");
  const std::string sheet = ReadTestFile(dest / CueFileNameFor(StreamClient.FileName.Get()));
  EXPECT_TRUE(Contains(sheet, "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    PERFORMER \"B\"\r\n    INDEX 01 00:00:00\r\n"))
      << sheet;
}

// The new connection answers with another stream type (AAC after MP3): the
// file that audio went to ends there, tagged as a finished song when it is
// one, and the audio goes on in a file with the new type's extension.
TEST_F(ReconnectTest, ANewStreamTypeGoesOnInAFileOfItsType) {
  SetClockForTesting([] { return MakeDateTime(2008, 3, 1, 18, 5, 9); });
  const std::string stem = "2008-03-01 18-05-09 - Test Radio";
  struct File {
    std::string name;
    std::string audio;
    bool tagged;
  };
  struct Case {
    const char* name;
    bool split;
    uint64_t dropInBlock;  // and the block the new connection starts with
    std::vector<File> files;
    std::vector<std::string> sheets = {};  // for a recording into one file: each file's CUE sheet
  };
  const std::string songA = "A - One [Airwavebottler].";
  const Case cases[] = {
      {"in a song", true, 3,
       {{stem + ".mp3", Audio(0, 2), true},
        {songA + "mp3", Audio(2, 1), true},
        {songA + "aac", Audio(3, 2), true},
        {"B - Two [Airwavebottler].aac", Audio(5, 3), false}}},
      {"before the first title", true, 1,
       {{stem + ".mp3", Audio(0, 1), true},
        {stem + ".aac", Audio(1, 1), true},
        {songA + "aac", Audio(2, 3), true},
        {"B - Two [Airwavebottler].aac", Audio(5, 3), false}}},
      // Each file has its sheet, of the songs that began in it.
      {"one file", false, 3,
       {{stem + ".mp3", Audio(0, 3), false}, {"(1) " + stem + ".aac", Audio(3, 5), false}},
       {"FILE \"" + stem + ".mp3\" mp3\r\nTITLE \"Test Radio\"\r\nPERFORMER \"VA - \"\r\n"
        "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    PERFORMER \"A\"\r\n    INDEX 01 00:00:00\r\n",
        "FILE \"(1) " + stem + ".aac\" aac\r\nTITLE \"Test Radio\"\r\nPERFORMER \"VA - \"\r\n"
        "  TRACK 01 AUDIO\r\n    TITLE \"Two\"\r\n    PERFORMER \"B\"\r\n    INDEX 01 00:00:00\r\n"}},
  };
  Settings.WriteID3Tag = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : ListFolder(dest.Path())) std::filesystem::remove(dest / name);
    Settings.SplitFiles = c.split;
    Settings.CreateCUE = !c.split;
    IcyServerOptions options = Station(8);
    options.forConnection = [&c](size_t connection, IcyServerOptions& own) {
      if (connection == 0) own.closeAfterStreamBytes = BodyBytesBefore(c.dropInBlock) + kMetaint / 2;
      if (connection == 1) {
        own.audioStart = c.dropInBlock * kMetaint;
        own.headers[1] = "content-type:audio/aacp";
      }
      if (connection >= 2) own.rawResponse = "HTTP/1.0 404 Not Found\r\n\r\n";
    };
    IcyServer server(options);
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    EXPECT_EQ(StreamClient.StopReason.Get(), "Service unavailable.");
    EXPECT_EQ(StreamClient.Extension.Get(), "aac");
    std::vector<std::string> expected;
    for (const File& file : c.files) {
      expected.push_back(file.name);
      const std::string content = ReadTestFile(dest / file.name);
      if (file.tagged) {
        EXPECT_TRUE(content.starts_with("ID3") && Contains(content, file.audio)) << file.name;
      } else {
        EXPECT_TRUE(SameBytes(content, file.audio)) << file.name;
      }
    }
    for (const std::string& sheet : c.sheets) {
      const std::string audio = sheet.substr(6, sheet.find('"', 6) - 6);
      expected.push_back(CueFileNameFor(audio));
      EXPECT_EQ(ReadTestFile(dest / CueFileNameFor(audio)), sheet) << audio;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(dest.Path()), expected);
  }
}

// A station that goes away for good: every try's connect fails, and the
// connect failure is what the recording ends with.
TEST_F(ReconnectTest, ConnectFailuresAfterTheRecordingRanAreTries) {
  SetReconnectDelayForTesting(300);
  auto server = std::make_unique<IcyServer>(Station(2));
  StartRecording(*ParseStreamAddress(Address(*server)));
  ASSERT_TRUE(frontEnd.RunUntil([&] { return ReconnectTexts() > 0; }, std::chrono::seconds(10)));
  server.reset();  // the port refuses connections from now on
  SetReconnectDelayForTesting(1);
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd, 20000));
  EXPECT_TRUE(SameBytes(ReadTestFile(dest / StreamClient.FirstFileName.Get()), Audio(0, 2)));
  EXPECT_EQ(ReconnectTexts(), kMaxReconnectTries);
  EXPECT_EQ(StreamClient.StopReason.Get(), Lang.ConnectionRefused.Get());
}

// A stop, the scheduled length and a file that cannot be written end the
// recording as they always did: no try follows.
TEST_F(ReconnectTest, EndsThatAreNotTheNetworksAreNotRetried) {
  enum class How { StopWhileRecording, StopDuringThePause, ScheduledLength, FileError };
  struct Case {
    const char* name;
    How how;
    std::string reason;
    int tries;  // reconnect texts shown
  };
  const Case cases[] = {
      {"stop while recording", How::StopWhileRecording, "Connection closed.", 0},
      {"stop during the pause", How::StopDuringThePause, "", 1},
      {"scheduled length", How::ScheduledLength, "", 0},
      {"file error", How::FileError, "Unable to write the file!", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSettingsToStartup();
    Settings.DestinationFolder = dest.Path();
    Settings.Reconnect = true;
    Settings.CreateSonglist = true;
    StreamClient.StopReason = "";
    frontEnd.console.clear();
    SetReconnectDelayForTesting(c.how == How::StopDuringThePause ? 10000 : 1);
    IcyServerOptions options = Station(c.how == How::StopDuringThePause ? 4 : 100000);
    const bool paced = c.how == How::StopWhileRecording || c.how == How::FileError;
    options.bytesPerSecond = paced ? 20000 : 0;
    if (c.how == How::ScheduledLength) {
      Settings.UseScheduler = true;
      Settings.ScheduledRun = true;  // a length of 0:00:00 ends after the first block
    }
    IcyServer server(options);
    StartRecording(*ParseStreamAddress(Address(server)));
    if (c.how == How::FileError) {
      ASSERT_TRUE(frontEnd.RunUntil([&] { return StreamClient.SongCount > 0; }, std::chrono::seconds(10)));
      // The file goes away and a folder of its name takes its place.
      std::filesystem::remove(dest / StreamClient.FirstFileName.Get());
      std::filesystem::create_directory(dest / StreamClient.FirstFileName.Get());
    }
    if (c.how == How::StopWhileRecording) {
      ASSERT_TRUE(frontEnd.RunUntil([&] { return StreamClient.SongCount > 0; }, std::chrono::seconds(10)));
      DisconnectClick();
    }
    if (c.how == How::StopDuringThePause) {
      ASSERT_TRUE(frontEnd.RunUntil([&] { return ReconnectTexts() > 0; }, std::chrono::seconds(10)));
      EXPECT_TRUE(Shown(frontEnd.console, "Reconnecting in 10 s (try 1)..."));
      EXPECT_TRUE(RecordingActive()) << "the pause belongs to the recording";
      EXPECT_FALSE(StreamClient.IsConnected);
      const auto stopped = Clock::now();
      DisconnectClick();
      ASSERT_TRUE(RunUntilEngineIdle(frontEnd, 20000));
      EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(2)) << "long before the pause's end";
      EXPECT_EQ(frontEnd.console.back(), "Disconnected.");
      // The documents of the recording are written as after any stop.
      EXPECT_TRUE(std::filesystem::exists(RecordingDocumentPath(CurrentRecordingRecord(), ".txt")));
    }
    ASSERT_TRUE(RunUntilEngineIdle(frontEnd, 20000));
    EXPECT_EQ(server.ConnectionCount(), 1);
    EXPECT_EQ(StreamClient.StopReason.Get(), c.reason);
    EXPECT_EQ(ReconnectTexts(), c.tries);
    if (c.how == How::FileError) std::filesystem::remove(dest / StreamClient.FirstFileName.Get());
  }
}

}  // namespace
