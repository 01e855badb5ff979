// The recording engine against the in-process ICY server: what lands on disk,
// byte for byte, and how each kind of bad answer ends a recording.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "text/Clock.h"
#include "text/Format.h"
#include "IcyServer.h"
#include "PlaylistServer.h"
#include "engine/OutputFiles.h"
#include "config/Lang.h"
#include "RecordingHarness.h"
#include "SameBytes.h"
#include "config/Settings.h"
#include "engine/RecordingOptions.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "TempDir.h"
#include "text/TextUtil.h"
#include "frontend/Console.h"
#include "engine/StreamAddress.h"
#include "documents/DocumentFile.h"
#include "engine/DocumentRecord.h"

using station::DeterministicAudio;
using station::IcyServer;
using station::IcyServerOptions;

namespace {

constexpr int kMetaint = 1000;

class RecordingTest : public EngineTest {
 protected:
  std::string Address(const IcyServer& server, const std::string& path = "") {
    return "127.0.0.1:" + std::to_string(server.Port()) + "/" + path;
  }
  std::string Audio(uint64_t firstBlock, uint64_t blocks, int blockSize = kMetaint) {
    return DeterministicAudio(firstBlock * blockSize, blocks * blockSize);
  }
  std::string FirstFile() { return StreamClient.FirstFileName; }
  void EmptyTheSaveFolder() {
    for (const std::string& name : ListFolder(dest.Path())) std::filesystem::remove_all(dest / name);
  }
  // An empty save folder and where a recording's files go in it.
  void StartWithFiles(bool split, bool newFolder, bool createCUE) {
    EmptyTheSaveFolder();
    Settings.SplitFiles = split;
    Settings.NewFolder = newFolder;
    Settings.CreateCUE = createCUE;
  }

};

// Titles: none for blocks 0-1, "A - One" from block 2, "B - Two" from block 5.
IcyServerOptions TitledStation(uint64_t blocks) {
  IcyServerOptions options;
  options.headers = {"icy-name:Test Radio", "icy-genre:Pop", "icy-br:128", "content-type:audio/mpeg",
                     "icy-description:Tests", "icy-metaint:" + std::to_string(kMetaint)};
  options.metaInterval = kMetaint;
  options.metadata = [](uint64_t block) -> std::string {
    if (block < 2) return "";
    if (block < 5) return "StreamTitle='A - One';StreamUrl='';";
    return "StreamTitle='B - Two';StreamUrl='';";
  };
  options.audioLimit = blocks * kMetaint;
  options.lifetimeMs = 20000;
  return options;
}

// A station whose metadata after block b carries titles[b] (a length byte 0
// when it is empty), with one block per entry.
IcyServerOptions StationWithTitles(std::vector<std::string> titles, int metaint = kMetaint,
                                   const std::string& contentType = "audio/mpeg") {
  IcyServerOptions options;
  options.headers = {"icy-name:Test Radio", "icy-genre:Pop", "content-type:" + contentType,
                     "icy-metaint:" + std::to_string(metaint)};
  options.metaInterval = metaint;
  options.audioLimit = titles.size() * static_cast<uint64_t>(metaint);
  options.metadata = [titles = std::move(titles)](uint64_t block) -> std::string {
    if (block >= titles.size() || titles[block].empty()) return "";
    return "StreamTitle='" + titles[block] + "';";
  };
  options.lifetimeMs = 20000;
  return options;
}

// A file's content, or a mark when there is none (a table goes on to its next row).
std::string ContentOf(const std::string& path) {
  return std::filesystem::exists(std::filesystem::symlink_status(path)) ? ReadTestFile(path) : "<no file>";
}

const TDateTime kFixedStart = MakeDateTime(2008, 3, 1, 18, 5, 9);
const std::string kFixedFirstFile = "2008-03-01 18-05-09 - Test Radio.mp3";

TEST_F(RecordingTest, SingleFileHoldsEveryCompleteBlock) {
  IcyServer server(TitledStation(8));
  const double sentBefore = StreamClient.SentBytes;
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server, "live")));
  EXPECT_TRUE(std::regex_match(FirstFile(), std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d - Test Radio\.mp3)")))
      << FirstFile();
  EXPECT_EQ(ListFolder(dest.Path()), std::vector<std::string>{FirstFile()});
  EXPECT_TRUE(SameBytes(ReadTestFile(dest / FirstFile()), Audio(0, 8)));
  EXPECT_EQ(StreamClient.FileName.Get(), FirstFile());
  TSongs songs = StreamClient.Songs.Copy();
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_EQ(songs[0].Title, "A - One");
  EXPECT_EQ(songs[1].Title, "B - Two");
  EXPECT_EQ(StreamClient.SongCount.Get(), 2);
  EXPECT_EQ(StreamClient.TrackNumber.Get(), 3);
  EXPECT_EQ(StreamClient.StreamName.Get(), "Test Radio");
  EXPECT_EQ(StreamClient.Bitrate.Get(), "128");
  EXPECT_EQ(StreamClient.Extension.Get(), "mp3");
  EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed gracefully.");
  EXPECT_FALSE(StreamClient.IsConnected);
  EXPECT_EQ(frontEnd.console.back(), "Connection closed gracefully.");

  ASSERT_EQ(server.Requests().size(), 1u);
  std::string request = server.Requests()[0];
  EXPECT_TRUE(request.starts_with("GET /live HTTP/1.0\r\nHost: 127.0.0.1\r\nReferer: 127.0.0.1\r\nUser-Agent: "
                                  "Airwavebottler 0.7 - "))
      << request;
  // One empty line ends the request, and nothing follows it.
  EXPECT_TRUE(request.ends_with("Accept: */*\r\nIcy-MetaData:1\r\n\r\n")) << request;
  EXPECT_FALSE(request.ends_with("\r\n\r\n\r\n")) << request;
  EXPECT_EQ(StreamClient.SentBytes.Get() - sentBefore, static_cast<double>(request.size()));

  // Every counter after the last complete block: the status line is not in
  // TotalRead; metadata length bytes are.
  std::string headerText = "icy-name:Test Radioicy-genre:Popicy-br:128content-type:audio/mpeg"
                           "icy-description:Testsicy-metaint:1000";
  int64_t metadata = 6 * 3 * 16;  // blocks 2-7 carry a 35-byte text: 3 units each
  EXPECT_EQ(StreamClient.TotalRead.Get(), static_cast<int64_t>(headerText.size()) + 8 * kMetaint + 8 + metadata);
  EXPECT_EQ(StreamClient.MetaBytes.Get(), 8 + metadata);
}

TEST_F(RecordingTest, SplitFilesCutAtTheBlockOfEachNewTitle) {
  Settings.SplitFiles = true;
  IcyServer server(TitledStation(8));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  std::string a = "A - One [Airwavebottler].mp3";
  std::string b = "B - Two [Airwavebottler].mp3";
  std::vector<std::string> expected = {FirstFile(), a, b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListFolder(dest.Path()), expected);
  // The block before the metadata with a new title starts the new song's file.
  EXPECT_TRUE(SameBytes(ReadTestFile(dest / FirstFile()), Audio(0, 2)));
  EXPECT_TRUE(SameBytes(ReadTestFile(dest / a), Audio(2, 3)));
  EXPECT_TRUE(SameBytes(ReadTestFile(dest / b), Audio(5, 3)));
  EXPECT_EQ(StreamClient.FileName.Get(), b);
}

TEST_F(RecordingTest, SplitFilesDeleteIncompleteRemovesTheFirstFile) {
  Settings.SplitFiles = true;
  Settings.DeleteIncomplete = true;
  // The first file is tagged before it is removed; the tag puts a new file
  // in its place, which is still the recording's own.
  for (bool tags : {false, true}) {
    SCOPED_TRACE(tags ? "tagged" : "untagged");
    EmptyTheSaveFolder();
    Settings.WriteID3Tag = tags;
    IcyServer server(TitledStation(6));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    EXPECT_EQ(ListFolder(dest.Path()),
              (std::vector<std::string>{"A - One [Airwavebottler].mp3", "B - Two [Airwavebottler].mp3"}));
  }
}

TEST_F(RecordingTest, SplitFilesWithNewFolderReuseTheFolderAndNumberTakenNames) {
  Settings.SplitFiles = true;
  Settings.NewFolder = true;
  Settings.FolderFromStreamName = true;
  Settings.CreatePlaylist = true;
  Settings.PlaylistPLS = false;
  std::vector<std::string> playlists;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    IcyServer server(TitledStation(8));
    // The second run starts an hour later, so that its first file has a name of its own.
    if (run == 1) SetClockForTesting([] { return SystemNow() + 1.0 / 24; });
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    SetClockForTesting(nullptr);
    EXPECT_EQ(StreamClient.FolderName.Get(), "Test Radio");
    // Audio before the first title goes to the save folder itself; the empty
    // namesake in the recording folder is removed at the first title.
    EXPECT_TRUE(SameBytes(ReadTestFile(dest / FirstFile()), Audio(0, 2)));
    playlists.push_back(FirstFile() + ".m3u");
  }
  std::string folder = dest / "Test Radio";
  std::vector<std::string> expected = {"(1) A - One [Airwavebottler].mp3", "(1) B - Two [Airwavebottler].mp3",
                                       "A - One [Airwavebottler].mp3", "B - Two [Airwavebottler].mp3"};
  expected.insert(expected.end(), playlists.begin(), playlists.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListFolder(folder), expected);
  EXPECT_TRUE(SameBytes(ReadTestFile(folder + "/(1) A - One [Airwavebottler].mp3"), Audio(2, 3)));
  EXPECT_TRUE(SameBytes(ReadTestFile(folder + "/B - Two [Airwavebottler].mp3"), Audio(5, 3)));
  // The second recording's playlist names its own, numbered files.
  const std::string playlist = ReadTestFile(folder + "/" + FirstFile() + ".m3u");
  EXPECT_TRUE(Contains(playlist, "\r\n(1) A - One [Airwavebottler].mp3\r\n")) << playlist;
  EXPECT_TRUE(Contains(playlist, "\r\n(1) B - Two [Airwavebottler].mp3\r\n")) << playlist;
}

TEST_F(RecordingTest, FolderNamedAfterADotOnlyStationStaysInsideTheSaveFolder) {
  Settings.SplitFiles = true;
  Settings.NewFolder = true;
  Settings.FolderFromStreamName = true;
  IcyServerOptions options = TitledStation(6);
  options.headers[0] = "icy-name:..";
  IcyServer server(options);
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  EXPECT_EQ(StreamClient.FolderName.Get(), "__");
  EXPECT_EQ(ListFolder(dest / "__").size(), 2u);
}

TEST_F(RecordingTest, SongWhoseFileNameIsTakenGetsTheNextNumber) {
  Settings.SplitFiles = true;
  Settings.CreatePlaylist = true;
  Settings.PlaylistPLS = false;
  const std::string a = "A - One [Airwavebottler].mp3";
  const std::string b = "B - Two [Airwavebottler].mp3";
  struct Song {
    std::string fileName;
    uint64_t firstBlock, blocks;
  };
  struct Case {
    std::string name;
    std::vector<std::string> titles;
    std::vector<std::string> earlierFiles;  // in the save folder before the recording
    std::vector<Song> songs;
  };
  const std::vector<Case> cases = {
      {"a title that comes again", {"", "", "A - One", "", "B - Two", "", "A - One", ""}, {},
       {{a, 2, 2}, {b, 4, 2}, {"(1) " + a, 6, 2}}},
      {"songs of an earlier recording", {"", "A - One", "", "B - Two"}, {a, "(1) " + a},
       {{"(2) " + a, 1, 2}, {b, 3, 1}}},
      {"titles that clean to one name", {"", "a/b", "a?b", "a*b"}, {},
       {{"a_b [Airwavebottler].mp3", 1, 1},
        {"(1) a_b [Airwavebottler].mp3", 2, 1},
        {"(2) a_b [Airwavebottler].mp3", 3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyTheSaveFolder();
    for (const std::string& name : c.earlierFiles) WriteTestFile(dest / name, "earlier " + name);
    IcyServer server(StationWithTitles(c.titles));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed gracefully.");
    for (const std::string& name : c.earlierFiles)
      EXPECT_TRUE(SameBytes(ContentOf(dest / name), "earlier " + name)) << name;
    std::vector<std::string> expectedNames, songFileNames;
    for (const Song& song : c.songs) {
      EXPECT_TRUE(SameBytes(ContentOf(dest / song.fileName), Audio(song.firstBlock, song.blocks))) << song.fileName;
      expectedNames.push_back(song.fileName);
    }
    for (const TSong& song : StreamClient.Songs.Copy()) songFileNames.push_back(song.FileName);
    EXPECT_EQ(songFileNames, expectedNames);
    // The playlist names the files the songs went to.
    std::vector<std::string> listed;
    for (const std::string& line : Explode("\r\n", ContentOf(dest / (FirstFile() + ".m3u"))))
      if (!line.empty() && line[0] != '#') listed.push_back(line);
    EXPECT_EQ(listed, expectedNames);
  }
}

TEST_F(RecordingTest, LinksInTheSaveFolderAreNeverFollowed) {
  SetClockForTesting([] { return kFixedStart; });  // so that the first file's name is known
  TempDir outside;
  const std::string target = outside / "precious";
  const std::string missingTarget = outside / "not there";
  const std::string cue = "2008-03-01 18-05-09 - Test Radio.cue";
  struct Case {
    std::string name;
    bool split, createCUE;
    std::string linkName, linkTarget;
    std::string audioFile;  // where the audio went instead; empty: nowhere
    std::string stopReason;
  };
  const std::vector<Case> cases = {
      {"at a song's name", true, false, "A - One [Airwavebottler].mp3", target,
       "(1) A - One [Airwavebottler].mp3", "Connection closed gracefully."},
      {"dangling, at a song's name", true, false, "A - One [Airwavebottler].mp3", missingTarget,
       "(1) A - One [Airwavebottler].mp3", "Connection closed gracefully."},
      {"at the first file's name", false, false, kFixedFirstFile, target, "(1) " + kFixedFirstFile,
       "Connection closed gracefully."},
      // The sheet takes the next free name, as a song file does.
      {"at the CUE file's name", false, true, cue, target, kFixedFirstFile, "Connection closed gracefully."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyTheSaveFolder();
    Settings.SplitFiles = c.split;
    Settings.CreateCUE = c.createCUE;
    WriteTestFile(target, "precious");
    ASSERT_EQ(::symlink(c.linkTarget.c_str(), (dest / c.linkName).c_str()), 0);
    IcyServer server(StationWithTitles({"", "A - One", "", ""}));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    EXPECT_EQ(StreamClient.StopReason.Get(), c.stopReason);
    EXPECT_TRUE(SameBytes(ReadTestFile(target), "precious"));
    EXPECT_FALSE(std::filesystem::exists(missingTarget));
    EXPECT_TRUE(std::filesystem::is_symlink(dest / c.linkName));
    if (!c.audioFile.empty()) {
      EXPECT_TRUE(SameBytes(ContentOf(dest / c.audioFile), c.split ? Audio(1, 3) : Audio(0, 4)));
    }
    if (c.createCUE) {
      EXPECT_TRUE(ContentOf(dest / ("(1) " + cue)).starts_with("FILE \"" + kFixedFirstFile + "\""));
    }
  }
}

TEST_F(RecordingTest, RemovingTheIncompleteFirstFileSparesAnEarlierRecordingsFile) {
  // Two recordings that start in the same second have the same first file name.
  SetClockForTesting([] { return kFixedStart; });
  Settings.SplitFiles = true;
  Settings.FolderFromStreamName = true;
  for (bool newFolder : {false, true}) {
    SCOPED_TRACE(newFolder ? "own folder" : "save folder");
    EmptyTheSaveFolder();
    Settings.NewFolder = newFolder;
    Settings.DeleteIncomplete = false;
    IcyServer first(StationWithTitles({"", "", "A - One", ""}));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(first)));
    ASSERT_TRUE(SameBytes(ContentOf(dest / kFixedFirstFile), Audio(0, 2)));
    Settings.DeleteIncomplete = true;
    IcyServer second(StationWithTitles({"", "B - Two", ""}));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(second)));
    EXPECT_TRUE(SameBytes(ContentOf(dest / kFixedFirstFile), Audio(0, 2)));
  }
}

TEST_F(RecordingTest, FirstFileOfAtMostTwoBytesIsRemovedAtTheFirstTitle) {
  Settings.SplitFiles = true;
  struct Case {
    int metaint;  // the first file holds one block
    bool deleteIncomplete;
    bool firstFileStays;
  } cases[] = {{2, false, false}, {3, false, true}, {3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.metaint) + (c.deleteIncomplete ? " delete incomplete" : ""));
    EmptyTheSaveFolder();
    Settings.DeleteIncomplete = c.deleteIncomplete;
    IcyServer server(StationWithTitles({"", "A - One", "", ""}, c.metaint));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    EXPECT_EQ(std::filesystem::exists(dest / FirstFile()), c.firstFileStays);
    EXPECT_TRUE(SameBytes(ContentOf(dest / "A - One [Airwavebottler].mp3"), Audio(1, 3, c.metaint)));
  }
}

TEST_F(RecordingTest, SongsAreTaggedOnlyForAudioContentTypes) {
  Settings.SplitFiles = true;
  Settings.WriteID3Tag = true;
  const std::pair<std::string, std::string> cases[] = {{"audio/mpeg", "mp3"}, {"video/nsv", "nsv"}};
  for (const auto& [contentType, extension] : cases) {
    SCOPED_TRACE(contentType);
    EmptyTheSaveFolder();
    IcyServer server(StationWithTitles({"", "", "A - One", "", "B - Two", ""}, kMetaint, contentType));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    const std::string song = ContentOf(dest / ("A - One [Airwavebottler]." + extension));
    if (contentType == "audio/mpeg") {
      ASSERT_GT(song.size(), 2 * kMetaint + 128u);
      EXPECT_TRUE(song.starts_with("ID3"));
      EXPECT_EQ(song.substr(song.size() - 128, 3), "TAG");
      EXPECT_TRUE(Contains(song, Audio(2, 2)));
    } else {
      EXPECT_TRUE(SameBytes(song, Audio(2, 2)));
      EXPECT_TRUE(SameBytes(ContentOf(dest / FirstFile()), Audio(0, 2)));
    }
  }
}

TEST_F(RecordingTest, RecordingFolderThatCannotBeMadeEndsWithTheReason) {
  Settings.SplitFiles = true;
  Settings.NewFolder = true;
  Settings.FolderFromStreamName = true;
  struct Case {
    std::string name;
    std::string saveFolder;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"a dangling link of its name", dest.Path(),
       "Cannot create folder \"" + dest / "Test Radio" + "\". File exists"},
      {"a save folder that is gone", dest / "gone",
       "Cannot create folder \"" + dest / "gone/Test Radio" + "\". No such file or directory"},
  };
  if (geteuid() != 0) {  // the superuser writes into read-only folders
    cases.push_back({"a read-only save folder", dest / "read-only",
                     "Cannot create folder \"" + dest / "read-only/Test Radio" + "\". Permission denied"});
  }
  ASSERT_EQ(::symlink((dest / "nowhere").c_str(), (dest / "Test Radio").c_str()), 0);
  std::filesystem::create_directory(dest / "read-only");
  ::chmod((dest / "read-only").c_str(), 0555);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings.DestinationFolder = c.saveFolder;
    IcyServer server(TitledStation(4));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    EXPECT_EQ(StreamClient.StopReason.Get(), c.reason);
    EXPECT_EQ(frontEnd.console.back(), c.reason);
  }
  EXPECT_EQ(ListFolder(dest.Path()), (std::vector<std::string>{"Test Radio", "read-only"}));
  EXPECT_TRUE(ListFolder(dest / "read-only").empty());
  ::chmod((dest / "read-only").c_str(), 0755);
}

TEST_F(RecordingTest, ConsoleTextsFollowTheHandshakeAndThePump) {
  frontEnd.showEveryText = true;
  IcyServer server(TitledStation(6));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  std::vector<std::string> expected = {"Preparing...", "Connecting.", "Connected", "Connected.", "Connected..",
                                       "Connected..."};
  for (int percent = 0; percent <= 100; ++percent) expected.push_back("Buffering " + std::to_string(percent) + "%");
  for (const char* text : {"Test Radio - Tests", "A - One", "B - Two", "Connection closed gracefully."})
    expected.push_back(text);
  EXPECT_TRUE(IsOrderedSubset(frontEnd.console, expected)) << ::testing::PrintToString(frontEnd.console);
  for (const char* text : {"Preparing...", "Connected...", "Buffering 100%", "Test Radio - Tests",
                           "A - One", "B - Two"})
    EXPECT_NE(std::find(frontEnd.console.begin(), frontEnd.console.end(), text), frontEnd.console.end()) << text;
  // The worker hands a text over only when it changes; the last text comes
  // once more from the end of the recording.
  for (size_t i = 1; i + 1 < frontEnd.console.size(); ++i)
    EXPECT_NE(frontEnd.console[i], frontEnd.console[i - 1]) << i;
}

TEST_F(RecordingTest, LongTitleIsShortenedInTheFileNameOnly) {
  Settings.SplitFiles = true;
  std::string title;
  while (title.size() < 300) title += "Sigur R\xC3\xB3s ";
  IcyServerOptions options = TitledStation(4);
  options.metadata = [title](uint64_t block) { return block >= 1 ? "StreamTitle='" + title + "';" : ""; };
  IcyServer server(options);
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed gracefully.");
  std::string fileName = StreamClient.FileName;
  EXPECT_LE(fileName.size(), 255u);
  EXPECT_TRUE(IsValidUtf8(fileName));
  EXPECT_TRUE(SameBytes(ReadTestFile(dest / fileName), Audio(1, 3)));
  TSongs songs = StreamClient.Songs.Copy();
  ASSERT_EQ(songs.size(), 1u);
  EXPECT_EQ(songs[0].Title, CutUtf8(Trim(title), 255));
}

TEST_F(RecordingTest, SecondRecordingStartsEmptyButKeepsTotalsAndOldNames) {
  IcyServer first(TitledStation(6));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(first)));
  double received = StreamClient.ReceivedBytes;
  double sent = StreamClient.SentBytes;
  IcyServerOptions options;
  options.headers = {"icy-metaint:1000"};
  options.metaInterval = kMetaint;
  options.audioLimit = 3 * kMetaint;
  IcyServer second(options);
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(second)));
  EXPECT_EQ(StreamClient.SongCount.Get(), 0);
  EXPECT_TRUE(StreamClient.Songs.Copy().empty());
  EXPECT_EQ(StreamClient.StreamName.Get(), "Test Radio") << "a header that does not come keeps the old value";
  EXPECT_GT(StreamClient.ReceivedBytes.Get(), received + 3 * kMetaint - 1);
  EXPECT_GT(StreamClient.SentBytes.Get(), sent);
}

TEST_F(RecordingTest, StreamWithoutMetadata) {
  struct Case {
    std::string name;
    std::vector<std::string> headers;
    std::string extension;
    std::string lastBlockText;
  };
  std::vector<Case> cases = {
      {"no metaint", {"content-type:audio/aacp", "icy-description:Desc"}, "aac", "Desc"},
      {"capital metaint is ignored", {"Icy-MetaInt:1000", "content-type:audio/mpeg", "icy-description:Desc"}, "mp3", "Desc"},
  };
  frontEnd.showEveryText = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frontEnd.console.clear();
    IcyServerOptions options;
    options.headers = c.headers;
    options.metaInterval = 0;  // the whole body is audio
    options.audioLimit = 3 * 8192 + 500;
    IcyServer server(options);
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    EXPECT_EQ(StreamClient.Extension.Get(), c.extension);
    EXPECT_TRUE(SameBytes(ReadTestFile(dest / FirstFile()), DeterministicAudio(0, 3 * 8192))) << "the unfinished block is lost";
    bool seen = false;
    for (const std::string& text : frontEnd.console) seen = seen || text.starts_with(c.lastBlockText);
    EXPECT_TRUE(seen) << ::testing::PrintToString(frontEnd.console);
  }
}

struct FaultCase {
  std::string name;
  std::function<void(IcyServerOptions&)> setUp;
  std::string stopReason;
  uint64_t blocksOnDisk;  // complete blocks in the first file, when it exists
};

TEST_F(RecordingTest, BadAnswersEndTheRecordingWithAReason) {
  const uint64_t blockWithMeta = kMetaint + 1;  // audio plus a length byte 0
  std::vector<FaultCase> cases = {
      {"status not accepted", [](auto& o) { o.statusLine = "ICY 404 Resource Not Found"; }, "Service unavailable.", 0},
      {"status with a trailing space", [](auto& o) { o.statusLine = "ICY 200 OK "; }, "Service unavailable.", 0},
      {"web page", [](auto& o) { o.headers.push_back("Content-Type: TEXT/HTML"); }, "Service unavailable.", 0},
      {"no status line in time", [](auto& o) { o.silent = true; }, "Service unavailable.", 0},
      {"metaint not a number", [](auto& o) { o.headers = {"icy-metaint:abc"}; }, "Invalid metadata interval.", 0},
      {"metaint too large", [](auto& o) { o.headers = {"icy-metaint:99999999"}; }, "Invalid metadata interval.", 0},
      {"metaint negative", [](auto& o) { o.headers = {"icy-metaint:-16000"}; }, "Invalid metadata interval.", 0},
      {"header line over the limit",
       [](auto& o) { o.rawResponse = "ICY 200 OK\r\nicy-name:" + std::string(20000, 'x') + "\r\n\r\n"; },
       "Max line length exceeded.", 0},
      {"closed before the headers end", [](auto& o) { o.rawResponse = "ICY 200 OK\r\nicy-name:x\r\n"; },
       "Connection closed gracefully.", 0},
      {"closed mid-block", [&](auto& o) { o.closeAfterStreamBytes = 2 * blockWithMeta + 400; },
       "Connection closed gracefully.", 2},
      {"reset mid-block",
       [&](auto& o) {
         o.closeAfterStreamBytes = 3 * blockWithMeta + 10;
         o.reset = true;
       },
       "Connection reset by peer.", 3},
      {"closed mid-metadata",
       [&](auto& o) {
         o.metadata = [](uint64_t) { return std::string("StreamTitle='X';"); };
         o.closeAfterStreamBytes = 2 * (kMetaint + 17) + kMetaint + 5;
       },
       "Connection closed gracefully.", 2},
      {"stall", [&](auto& o) { o.stallAfterStreamBytes = 2 * blockWithMeta + 100; }, "Read timed out.", 2},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : ListFolder(dest.Path())) std::filesystem::remove(dest / name);
    StreamClient.FirstFileName = "";
    IcyServerOptions options;
    options.headers = {"icy-metaint:1000", "icy-name:Faults"};
    options.metaInterval = kMetaint;
    options.lifetimeMs = 20000;
    c.setUp(options);
    IcyServer server(options);
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    EXPECT_EQ(StreamClient.StopReason.Get(), c.stopReason);
    EXPECT_EQ(frontEnd.console.back(), c.stopReason);
    EXPECT_FALSE(StreamClient.IsConnected);
    EXPECT_EQ(StreamClient.Connection(), nullptr);
    if (c.blocksOnDisk > 0)
      EXPECT_TRUE(SameBytes(ReadTestFile(dest / FirstFile()), Audio(0, c.blocksOnDisk)));
    else
      EXPECT_TRUE(ListFolder(dest.Path()).empty());
  }
}

TEST_F(RecordingTest, UnreachableServerAndUnwritableSaveFolder) {
  // A connection that cannot be made ends with why, in the chosen language;
  // the time-out's text is kept for a real time-out.
  UnansweringPort unanswering;
  struct Case {
    std::string address;
    std::string reason;
  };
  const Case cases[] = {
      {"127.0.0.1:" + std::to_string(UnusedPort()) + "/", "The server refused the connection."},
      {"127.0.0.1:" + std::to_string(unanswering.Port()) + "/", "Connection timed out."},
      {"127.0.0.1:70000/", "No such port."},
      {"127.0.0.1:0/", "No such port."},
  };
  SetEngineTimeoutsForTesting({300, 2000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ASSERT_TRUE(RecordToEnd(frontEnd, c.address));
    EXPECT_EQ(StreamClient.StopReason.Get(), c.reason);
    EXPECT_EQ(frontEnd.console.back(), c.reason);
  }
  // A language without the text gives the network's own.
  Lang.ConnectionRefused = "";
  ASSERT_TRUE(RecordToEnd(frontEnd, cases[0].address));
  EXPECT_EQ(StreamClient.StopReason.Get(), "Connection refused.");
  EXPECT_TRUE(std::filesystem::is_empty(dest.Path()));

  Settings.DestinationFolder = dest / "missing";
  IcyServer server(TitledStation(4));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  EXPECT_TRUE(StreamClient.StopReason.Get().starts_with("Cannot create file \"" + dest.Path() + "/missing/"))
      << StreamClient.StopReason.Get();
}

TEST_F(RecordingTest, RedirectMovesToTheNewAddressAfterTheOldRecordingFinished) {
  IcyServer target(TitledStation(3));
  IcyServerOptions options;
  options.statusLine = "HTTP/1.1 302 Found";
  options.headers = {"Location: " + Address(target, "moved")};
  IcyServer redirecting(options);
  bool finishedBeforeStart = false;
  frontEnd.onStart = [&] {
    finishedBeforeStart = !RecordingActive();
    const std::optional<StreamAddressParts> station = ParseStreamAddress(frontEnd.addressTexts.back());
    ASSERT_TRUE(station);
    StartRecording(*station);
  };
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(redirecting)));
  EXPECT_EQ(frontEnd.addressTexts, std::vector<std::string>{Address(target, "moved")});
  EXPECT_EQ(frontEnd.addedAddresses, std::vector<std::string>{Address(target, "moved")});
  EXPECT_EQ(frontEnd.startPresses, 1);
  EXPECT_TRUE(finishedBeforeStart);
  ASSERT_EQ(target.Requests().size(), 1u);
  EXPECT_TRUE(target.Requests()[0].starts_with("GET /moved HTTP/1.0\r\n"));
  EXPECT_NE(std::find(frontEnd.console.begin(), frontEnd.console.end(), "HTTP 302 Found"), frontEnd.console.end());
}

TEST_F(RecordingTest, StopWhileTheWorkerWaitsInARead) {
  SetEngineTimeoutsForTesting({2500, 25000});
  IcyServerOptions options = TitledStation(100);
  options.stallAfterStreamBytes = 3 * (kMetaint + 40);
  IcyServer server(options);
  StartRecording(*ParseStreamAddress(Address(server)));
  ASSERT_TRUE(frontEnd.RunUntil([] { return StreamClient.IsConnected && StreamClient.SongCount > 0; },
                                std::chrono::seconds(10)));
  // The stop action of the front ends: show Disconnected, close the connection.
  auto stopped = std::chrono::steady_clock::now();
  SetConsoleMessage(Lang.Disconnected);
  StreamClient.CloseConnection();
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd, 10000)) << "the blocked read must fail at once, long before its 25 s time-out";
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
  auto disconnected = std::find(frontEnd.console.begin(), frontEnd.console.end(), "Disconnected.");
  ASSERT_NE(disconnected, frontEnd.console.end());
  EXPECT_EQ(frontEnd.console.back(), "Connection closed.");
  EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed.");
  EXPECT_TRUE(SameBytes(ReadTestFile(dest / FirstFile()), Audio(0, 3)));
}

// Runs in a process of its own (see below), under a file-size limit, which
// stands for a full disk: a write past it fails as a write to a full disk does.
TEST_F(RecordingTest, DISABLED_UnderAFileSizeLimit) {
  const char* address = std::getenv("AWB_LIMIT_ADDRESS");
  const char* folder = std::getenv("AWB_LIMIT_DEST");
  const char* scenario = std::getenv("AWB_LIMIT_CASE");
  ASSERT_TRUE(address && folder && scenario);
  const std::string save = folder;
  Settings.DestinationFolder = save;
  const std::string which = scenario;
  if (which == "append") {
    ASSERT_TRUE(RecordToEnd(frontEnd, address));
    EXPECT_EQ(StreamClient.StopReason.Get(), "Unable to write the file!");
    ASSERT_FALSE(frontEnd.console.empty());
    EXPECT_EQ(frontEnd.console.back(), "Unable to write the file!");
    EXPECT_TRUE(SameBytes(ReadTestFile(save + "/" + FirstFile()), Audio(0, 5)));
  } else if (which == "tag") {
    // The first song fills the limit exactly, so that its ID3v1 tag cannot be added.
    Settings.SplitFiles = true;
    Settings.WriteID3Tag = true;
    ASSERT_TRUE(RecordToEnd(frontEnd, address));
    const std::string song = save + "/A - One [Airwavebottler].mp3";
    const std::string reason = "Cannot write the ID3v1 tag to \"" + song + "\". File too large";
    EXPECT_EQ(StreamClient.StopReason.Get(), reason);
    // Shown in order, even where a worker's texts may be superseded before they are shown.
    EXPECT_TRUE(IsOrderedSubset({"Unable to write the ID3 tag!", reason}, frontEnd.console))
        << ::testing::PrintToString(frontEnd.console);
    ASSERT_FALSE(frontEnd.console.empty());
    EXPECT_EQ(frontEnd.console.back(), reason);
    EXPECT_TRUE(SameBytes(ReadTestFile(song), Audio(2, 3)));
    EXPECT_FALSE(std::filesystem::exists(save + "/B - Two [Airwavebottler].mp3"));
  } else if (which == "documents" || which == "documents after a reason") {
    // The documents do not fit under the limit. A scheduled end leaves no
    // stop reason; the other recording ends as its third block does not fit.
    const bool scheduled = which == "documents";
    Settings.UseScheduler = scheduled;
    Settings.ScheduledRun = scheduled;
    Settings.CreateSonglist = true;
    Settings.SonglistHTML = false;
    Settings.CreatePlaylist = true;
    Settings.PlaylistPLS = true;
    ASSERT_TRUE(RecordToEnd(frontEnd, address));
    const std::string songList = save + "/" + FirstFile() + ".txt";
    const std::string failures = "Cannot write file \"" + songList + "\". File too large. Playlist was not created!";
    EXPECT_EQ(StreamClient.DocumentFailure.Get(), failures);
    // Both are said, after the reason when there is one, which stands in for every other text.
    const std::string last = scheduled ? failures : "Unable to write the file! " + failures;
    EXPECT_EQ(StreamClient.StopReason.Get(), scheduled ? "" : last);
    ASSERT_FALSE(frontEnd.console.empty());
    EXPECT_EQ(frontEnd.console.back(), last);
    EXPECT_EQ(ListFolder(save), std::vector<std::string>{FirstFile()}) << "no empty or partial document is left";
  } else {
    FAIL() << "unknown case " << which;
  }
}

// Runs DISABLED_UnderAFileSizeLimit with `scenario` in a fresh process of
// this program, started with a file-size limit of `limit` bytes. (A fork
// alone would carry this process's threads' locks into the child.) True when
// the recording there passed its checks.
bool PassesUnderAFileSizeLimit(const std::string& scenario, const std::string& address,
                               const std::string& folder, rlim_t limit) {
  std::string filter = "--gtest_filter=RecordingTest.DISABLED_UnderAFileSizeLimit";
  std::string addressVariable = "AWB_LIMIT_ADDRESS=" + address;
  std::string destVariable = "AWB_LIMIT_DEST=" + folder;
  std::string caseVariable = "AWB_LIMIT_CASE=" + scenario;
  char self[] = "/proc/self/exe";
  char alsoDisabled[] = "--gtest_also_run_disabled_tests";
  char* arguments[] = {self, filter.data(), alsoDisabled, nullptr};
  char* environment[] = {addressVariable.data(), destVariable.data(), caseVariable.data(), nullptr};
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    rlimit fileSize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    execve(self, arguments, environment);
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(RecordingTest, FailedAppendEndsWithTheSaveErrorAndKeepsTheFile) {
  IcyServer server(TitledStation(50));
  // Five blocks fit, the sixth append fails.
  EXPECT_TRUE(PassesUnderAFileSizeLimit("append", Address(server), dest.Path(), 5 * kMetaint))
      << "the recording under the limit failed its checks";
}

TEST_F(RecordingTest, ID3v1TagThatCannotBeWrittenEndsWithAReasonNamingTheFile) {
  IcyServer server(TitledStation(8));
  EXPECT_TRUE(PassesUnderAFileSizeLimit("tag", Address(server), dest.Path(), 3 * kMetaint))
      << "the recording under the limit failed its checks";
}

TEST_F(RecordingTest, DocumentsThatDoNotFitAreReportedAndLeaveNoFile) {
  for (const char* scenario : {"documents", "documents after a reason"}) {
    SCOPED_TRACE(scenario);
    EmptyTheSaveFolder();
    IcyServer server(StationWithTitles({"A - " + std::string(300, 'x'), "", ""}, 100));
    EXPECT_TRUE(PassesUnderAFileSizeLimit(scenario, Address(server), dest.Path(), 200))
        << "the recording under the limit failed its checks";
  }
}

TEST_F(RecordingTest, ScheduledLengthEndsAfterTheFirstBlock) {
  Settings.UseScheduler = true;
  Settings.ScheduledRun = true;
  Settings.DailyRecord = true;
  IcyServer server(TitledStation(20));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  EXPECT_EQ(StreamClient.StopReason.Get(), "");
  EXPECT_EQ(frontEnd.console.back(), "Disconnected.");
  EXPECT_EQ(frontEnd.schedulerEnables, 1);
  EXPECT_TRUE(SameBytes(ReadTestFile(dest / FirstFile()), Audio(0, 1)));
}

// The wall clock, as the file names show it, and the monotonic clock that
// durations are measured on; both replaced by the test below.
std::atomic<bool> wallClockAnHourAhead{false};
std::atomic<int> monotonicHoursAhead{0};

// Daylight saving moves the wall clock an hour ahead in the middle of a
// recording scheduled for one hour: the recording goes on, and its songs'
// lengths and indexes leave the hour out. It ends when an hour has passed on
// the monotonic clock.
TEST_F(RecordingTest, DurationsAreMeasuredOnTheMonotonicClock) {
  wallClockAnHourAhead = false;
  monotonicHoursAhead = 0;
  SetClockForTesting([] { return SystemNow() + (wallClockAnHourAhead ? 1.0 / 24 : 0.0); });
  SetMonotonicClockForTesting([] { return SystemMonotonicNow() + monotonicHoursAhead / 24.0; });
  Settings.UseScheduler = true;
  Settings.ScheduledRun = true;
  Settings.LengthHour = 1;
  IcyServerOptions options = TitledStation(100000);
  options.bytesPerSecond = 10 * kMetaint;  // ten blocks a second; "B - Two" three blocks after "A - One"
  IcyServer server(options);
  StartRecording(*ParseStreamAddress(Address(server)));
  // Connected: the counts are this recording's, not an earlier one's.
  ASSERT_TRUE(frontEnd.RunUntil([] { return StreamClient.IsConnected && StreamClient.SongCount >= 1; },
                                std::chrono::seconds(10)));
  wallClockAnHourAhead = true;
  ASSERT_TRUE(frontEnd.RunUntil(
      [] { return (StreamClient.IsConnected && StreamClient.SongCount >= 2) || !RecordingActive(); },
      std::chrono::seconds(10)));
  ASSERT_TRUE(RecordingActive()) << "an hour on the wall clock is not an hour recorded";
  TSongs songs = StreamClient.Songs.Copy();
  EXPECT_TRUE(songs[0].Duration.starts_with("00:00:0")) << songs[0].Duration;
  EXPECT_EQ(songs[1].IndexTime, "00:00:00");

  monotonicHoursAhead = 1;
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd, 10000));
  EXPECT_EQ(StreamClient.StopReason.Get(), "");
  EXPECT_EQ(frontEnd.console.back(), "Disconnected.");
  // The file is named after the wall clock.
  EXPECT_TRUE(FirstFile().starts_with(FormatDateTime(SystemNow(), ' ', '-').substr(0, 10))) << FirstFile();
}

// Two recordings of one station that start in the same second into one
// folder want documents of the same names; the second one's take numbered
// names and the first one's stay as they were.
TEST_F(RecordingTest, DocumentsOfAnotherRecordingAreNeverReplaced) {
  SetClockForTesting([] { return kFixedStart; });
  Settings.FolderFromStreamName = true;
  Settings.CreateSonglist = true;
  Settings.CreatePlaylist = true;
  Settings.PlaylistPLS = false;
  const std::string stem = "2008-03-01 18-05-09 - Test Radio";
  struct Case {
    std::string name;
    bool split, newFolder, cue;
    std::string firstType, secondType;  // the stations' content types
    std::string folder;                 // where the documents go
    std::vector<std::string> documents;
  };
  const std::vector<Case> cases = {
      {"in a folder of their own", true, true, false, "audio/mpeg", "audio/mpeg", "Test Radio",
       {stem + ".mp3.txt", stem + ".mp3.m3u"}},
      // Audio files of two types, and one CUE sheet name for both.
      {"one file each, with a CUE sheet", false, false, true, "audio/aac", "audio/mpeg", "", {stem + ".cue"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWithFiles(c.split, c.newFolder, c.cue);
    const std::string folder = c.folder.empty() ? dest.Path() : dest / c.folder;
    IcyServer first(StationWithTitles({"", "A - One", "", "B - Two", ""}, kMetaint, c.firstType));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(first)));
    std::vector<std::string> earlier;
    for (const std::string& document : c.documents) {
      earlier.push_back(ContentOf(folder + "/" + document));
      ASSERT_TRUE(Contains(earlier.back(), "Two")) << document;
    }
    IcyServer second(StationWithTitles({"", "C - Three", "", "D - Four", ""}, kMetaint, c.secondType));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(second)));
    EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed gracefully.");
    for (size_t i = 0; i < c.documents.size(); ++i) {
      EXPECT_TRUE(SameBytes(ContentOf(folder + "/" + c.documents[i]), earlier[i])) << c.documents[i];
      EXPECT_TRUE(Contains(ContentOf(folder + "/(1) " + c.documents[i]), "Four")) << c.documents[i];
    }
    if (c.split) {
      EXPECT_EQ(RecordingDocumentPath(CurrentRecordingRecord(), ".txt"), folder + "/(1) " + c.documents[0]);
    }
  }
}

// A recording that ends before its first block is complete leaves no empty
// audio file, CUE file or namesake behind.
TEST_F(RecordingTest, RecordingWithoutAudioLeavesNoEmptyFile) {
  Settings.FolderFromStreamName = true;
  struct Case {
    std::string name;
    bool split, newFolder, cue;
  };
  const Case cases[] = {
      {"one file", false, false, false},
      {"one file with its CUE file", false, false, true},
      {"split into a folder of its own", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWithFiles(c.split, c.newFolder, c.cue);
    IcyServerOptions options = TitledStation(8);
    options.closeAfterStreamBytes = kMetaint / 2;
    IcyServer server(options);
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed gracefully.");
    if (c.newFolder) {
      EXPECT_EQ(ListFolder(dest.Path()), std::vector<std::string>{"Test Radio"});
      EXPECT_TRUE(ListFolder(dest / "Test Radio").empty());
    } else {
      EXPECT_TRUE(ListFolder(dest.Path()).empty());
    }
  }
}

// An HTTP Live Streaming address is a playlist of segments, not a stream:
// told by its ending, before any connection, or by the answer's type.
TEST_F(RecordingTest, HlsIsRefusedWithItsReason) {
  struct Case {
    std::string path;
    std::string contentType;
    int connections;
  };
  const Case cases[] = {
      {"live/index.m3u8", "audio/mpeg", 0},
      {"live/INDEX.M3U8?token=1", "audio/mpeg", 0},
      {"live", "application/vnd.apple.mpegurl", 1},
      {"live", "Application/X-MpegURL; charset=UTF-8", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.contentType);
    StreamClient.FirstFileName = "";
    IcyServer server(StationWithTitles({"", "A - One"}, kMetaint, c.contentType));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server, c.path)));
    EXPECT_EQ(StreamClient.StopReason.Get(), Lang.HLSNotSupported.Get());
    EXPECT_EQ(frontEnd.console.back(), Lang.HLSNotSupported.Get());
    EXPECT_EQ(server.ConnectionCount(), c.connections);
    EXPECT_TRUE(ListFolder(dest.Path()).empty());
  }
}

// A link to another file is put in the place of the file being recorded.
// The file was opened before, so the audio goes on into it wherever it has
// been moved; once it is gone, its name is not followed to the link's target.
TEST_F(RecordingTest, AudioIsNeverAppendedThroughALinkPutInTheFilesPlace) {
  frontEnd.showEveryText = true;
  TempDir outside;
  const std::string target = outside / "precious";
  for (bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved away" : "removed");
    EmptyTheSaveFolder();
    WriteTestFile(target, "precious");
    IcyServerOptions options = TitledStation(20);
    options.bytesPerSecond = 20 * kMetaint;
    IcyServer server(options);
    StartRecording(*ParseStreamAddress(Address(server)));
    std::string file;
    ASSERT_TRUE(frontEnd.RunUntil(
        [&] {
          file = dest / FirstFile();
          std::error_code ignored;
          return StreamClient.IsConnected && std::filesystem::file_size(file, ignored) >= 2 * kMetaint && !ignored;
        },
        std::chrono::seconds(10)));
    if (moved)
      std::filesystem::rename(file, dest / "moved.mp3");
    else
      std::filesystem::remove(file);
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
    ASSERT_TRUE(RunUntilEngineIdle(frontEnd));
    EXPECT_TRUE(SameBytes(ReadTestFile(target), "precious"));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    if (moved) {
      EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed gracefully.");
      EXPECT_TRUE(SameBytes(ReadTestFile(dest / "moved.mp3"), Audio(0, 20)));
    } else {
      EXPECT_EQ(StreamClient.StopReason.Get(), "Unable to write the file!");
      const std::string failure = "Cannot write to file \"" + file + "\". Too many levels of symbolic links";
      EXPECT_NE(std::find(frontEnd.console.begin(), frontEnd.console.end(), failure), frontEnd.console.end())
          << ::testing::PrintToString(frontEnd.console);
    }
  }
}

TEST_F(RecordingTest, TitleInALengthByte255Block) {
  Settings.SplitFiles = true;
  std::string title = "T - " + std::string(5000, 'x');
  IcyServerOptions options = TitledStation(3);
  options.metadata = [title](uint64_t) { return "StreamTitle='" + title.substr(0, 4080 - 16) + "';"; };
  IcyServer server(options);
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  ASSERT_EQ(StreamClient.SongCount.Get(), 1);
  EXPECT_EQ(StreamClient.Songs.Copy()[0].Title.size(), 255u);
  EXPECT_EQ(StreamClient.MetaBytes.Get(), 3 * (255 * 16 + 1));
  EXPECT_TRUE(SameBytes(ReadTestFile(dest / StreamClient.FileName.Get()), Audio(0, 3)));
}

}  // namespace

namespace {

TEST_F(RecordingTest, AppendingFollowsTheFileName) {
  StreamClient.FirstFileName = "first.mp3";
  StreamClient.FileName = "first.mp3";
  UseRecordingOptions(CurrentRecordingOptions());
  ASSERT_TRUE(AppendToOutputFile("one"));
  EXPECT_EQ(StreamClient.LastWrite.Get(), 3);
  // A file removed while it is written to comes back under its name.
  std::filesystem::remove(dest / "first.mp3");
  ASSERT_TRUE(AppendToOutputFile("two"));
  EXPECT_EQ(ReadTestFile(dest / "first.mp3"), "two");
  // Split files: a new file name takes the next block.
  Settings.SplitFiles = true;
  UseRecordingOptions(CurrentRecordingOptions());
  StreamClient.FileName = "song.mp3";
  ASSERT_TRUE(AppendToOutputFile("three"));
  CloseOutputFile();
  EXPECT_EQ(ReadTestFile(dest / "first.mp3"), "two");
  EXPECT_EQ(ReadTestFile(dest / "song.mp3"), "three");
  // A failed append leaves LastWrite at 0 with the reason shown.
  Settings.DestinationFolder = dest / "gone";
  UseRecordingOptions(CurrentRecordingOptions());
  EXPECT_FALSE(AppendToOutputFile("four"));
  EXPECT_EQ(StreamClient.LastWrite.Get(), 0);
  EXPECT_TRUE(StreamClient.StopReason.Get().starts_with("Cannot write to file \"" + dest.Path() + "/gone/song.mp3\""));
  frontEnd.RunPending();
  EXPECT_EQ(frontEnd.console.back(), StreamClient.StopReason.Get());
}

}  // namespace
