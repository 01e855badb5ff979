// The documents of a recording: CUE sheet, song lists, playlists, the folder
// icon files and the HTML templates they are built from.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "text/Clock.h"
#include "documents/CueSheet.h"
#include "documents/FolderIcon.h"
#include "frontend/FrontEnd.h"
#include "config/HtmlResources.h"
#include "documents/PlaylistWriter.h"
#include "RecordingHarness.h"
#include "config/Settings.h"
#include "documents/SongListWriter.h"
#include "engine/RecordingOptions.h"
#include "engine/StreamClient.h"
#include "TempDir.h"
#include "text/TextUtil.h"

namespace {

using namespace std::string_literals;

std::string Golden(const std::string& name) {
  return ReadTestFile(std::string(AWB_TEST_DATA) + "/golden/" + name);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

constexpr double kSecond = 1.0 / 86400.0;
const TDateTime kStart = MakeDateTime(2008, 3, 1, 18, 5, 9);

class Documents : public ::testing::Test {
 protected:
  // A writer run with the options now in Settings, as a recording started now would have them.
  template <typename Writer>
  static auto Current(Writer writer) {
    UseRecordingOptions(CurrentRecordingOptions());
    return writer();
  }

  void SetUp() override {
    SetFrontEnd(&frontEnd_);
    ResetSettingsToStartup();
    Settings.DestinationFolder = dir_.Path();
    StreamClient.Songs.Clear();
    StreamClient.SongCount = 0;
    StreamClient.StopReason = "";
    StreamClient.StartTime = kStart;
    StreamClient.FolderName = "Old Folder";
  }
  void TearDown() override { SetClockForTesting({}); }

  void At(double secondsAfterStart) {
    const TDateTime now = kStart + secondsAfterStart * kSecond;
    SetClockForTesting([now] { return now; });
  }
  static void AddSong(const std::string& title, const std::string& duration,
                      const std::string& indexTime) {
    StreamClient.Songs.Append({title, duration, indexTime});
    StreamClient.SongCount.Add(1);
  }

  // A recording into one file with one song, 3:41 long.
  void OneSongRecording() {
    StreamClient.StreamName = "Radio";
    StreamClient.Host = "stream.example.net";
    StreamClient.Port = 8000;
    StreamClient.Path = "";
    StreamClient.ContentType = "audio/mpeg";
    StreamClient.Genre = "Pop";
    StreamClient.Bitrate = "128";
    StreamClient.Extension = "mp3";
    StreamClient.FirstFileName = "2008-03-01 18-05-09 - Radio.mp3";
    StreamClient.FileName = "2008-03-01 18-05-09 - Radio.mp3";
    StreamClient.SongStart = 30 * kSecond;
    AddSong("A - One", "00:00:30,000", "00:30:00");
    At(221);
  }

  // A split recording into its own folder, three songs, 25 hours long, with
  // texts that HTML must escape.
  void ThreeSongRecording() {
    Settings.SplitFiles = true;
    Settings.NewFolder = true;
    StreamClient.StreamName = "Rock <&> \"Roll\"";
    StreamClient.Host = "live.example.org";
    StreamClient.Port = 80;
    StreamClient.Path = "live/stream?x=1&y=2";
    StreamClient.ContentType = "audio/aacp";
    StreamClient.Genre = "Rock & Roll";
    StreamClient.Bitrate = "";
    StreamClient.Extension = "aac";
    StreamClient.FolderName = "Rock __ _Roll_";
    StreamClient.FirstFileName = "2008-03-01 18-05-09 - Rock __ _Roll_.aac";
    StreamClient.FileName = "Sigur Rós - Hoppípolla [Airwavebottler].aac";
    std::filesystem::create_directory(dir_ / "Rock __ _Roll_");
    AddSong("Tom & Jerry - <Live>", "00:03:00,250", "00:10:00");
    AddSong("Sigur Rós - Hoppípolla", "00:04:05,999", "03:10:00");
    AddSong("A=B, C - \"D\"", "00:02:30,000", "07:15:00");
    StreamClient.SongStart = (25 * 3600 - 150) * kSecond;
    At(25 * 3600);
  }

  std::string Document(const std::string& extension) const {
    return ReadTestFile(dir_ / (StreamClient.FirstFileName.Get() + extension));
  }
  std::string FolderDocument(const std::string& extension) const {
    return ReadTestFile(dir_ / (StreamClient.FolderName.Get() + "/" +
                                StreamClient.FirstFileName.Get() + extension));
  }

  TempDir dir_;
  TestFrontEnd frontEnd_;
};

// --- CUE sheet -------------------------------------------------------------

TEST_F(Documents, CueSheetOfTwoSongs) {
  Settings.CreateCUE = true;
  StreamClient.FileName = "2008-03-01 18-05-09 - Radio.mp3";
  StreamClient.Extension = "mp3";
  StreamClient.StreamName = "Radio";
  StreamClient.Genre = "Pop";
  AddSong("A - One", "00:03:00,000", "01:00:00");
  AddSong("B - Two", "00:00:00,000", "04:00:00");
  ASSERT_TRUE(Current(WriteCueSheet));
  EXPECT_EQ(ReadTestFile(dir_ / "2008-03-01 18-05-09 - Radio.cue"), Golden("cue_two_songs.cue"));
}

TEST_F(Documents, CueSheetOverAnHourWithQuotesAndOddTitles) {
  Settings.CreateCUE = true;
  StreamClient.FileName = "2008-03-01 18-05-09 - Radio _Best_.aac";
  StreamClient.Extension = "aac";
  StreamClient.StreamName = "Radio \"Best\"";
  StreamClient.Genre = "Rock & Roll";
  const std::pair<const char*, const char*> songs[] = {
      {"Station Jingle", "00:20:00"},        {"Artist -  Song", "03:10:00"},
      {"Say \"Hi\" - The \"Band\"", "07:00:00"}, {"A - B - C", "12:30:00"},
      {"Sigur Rós - Hoppípolla", "18:00:00"}, {"Кино - Группа крови", "24:45:00"},
      {" - Lead", "31:00:00"},               {"Tail - ", "38:15:00"},
      {"Nine - 9", "45:00:00"},              {"Ten - 10", "59:59:00"},
      {"Eleven - 11", "61:05:00"}};
  for (const auto& [title, index] : songs) AddSong(title, "", index);
  ASSERT_TRUE(Current(WriteCueSheet));
  EXPECT_EQ(ReadTestFile(dir_ / "2008-03-01 18-05-09 - Radio _Best_.cue"), Golden("cue_long.cue"));
}

TEST_F(Documents, CueSheetReplacesTheOldSheetAndIsSkippedWhenOff) {
  StreamClient.FileName = "x.mp3";
  StreamClient.Extension = "mp3";
  AddSong("A - One", "", "00:00:00");
  EXPECT_TRUE(Current(WriteCueSheet));
  EXPECT_FALSE(Exists(dir_ / "x.cue"));

  Settings.CreateCUE = true;
  WriteTestFile(dir_ / "x.cue", std::string(5000, 'o'));
  ASSERT_TRUE(Current(WriteCueSheet));
  EXPECT_EQ(ReadTestFile(dir_ / "x.cue"),
            "FILE \"x.mp3\" mp3\r\nTITLE \"" + StreamClient.StreamName.Get() + "\"\r\nPERFORMER \"VA - " +
                StreamClient.Genre.Get() +
                "\"\r\n  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    PERFORMER \"A\"\r\n"
                "    INDEX 01 00:00:00\r\n");
}

TEST_F(Documents, CueSheetFailureBecomesTheStopReason) {
  Settings.CreateCUE = true;
  Settings.DestinationFolder = dir_ / "missing";
  StreamClient.FileName = "x.mp3";
  AddSong("A - One", "", "00:00:00");
  EXPECT_FALSE(Current(WriteCueSheet));
  EXPECT_EQ(StreamClient.StopReason.Get(),
            "Cannot create file \"" + dir_ / "missing/x.cue" + "\". No such file or directory");
}

// --- song lists ------------------------------------------------------------

TEST_F(Documents, SongListsOfOneSong) {
  OneSongRecording();
  Current(CreateHTMLSongList);
  Current(CreateTextSongList);
  EXPECT_EQ(Document(".html"), Golden("songlist_one_song.html"));
  EXPECT_EQ(Document(".txt"), Golden("songlist_one_song.txt"));
  EXPECT_TRUE(frontEnd_.console.empty());
}

TEST_F(Documents, SongListsOfThreeSongsInTheRecordingFolder) {
  ThreeSongRecording();
  Current(CreateHTMLSongList);
  Current(CreateTextSongList);
  EXPECT_EQ(FolderDocument(".html"), Golden("songlist_three_songs.html"));
  EXPECT_EQ(FolderDocument(".txt"), Golden("songlist_three_songs.txt"));
}

TEST_F(Documents, SongListNamesTheFirstFileOnlyWhileTheSplitRecordingIsStillInIt) {
  OneSongRecording();
  const std::string first = StreamClient.FirstFileName;
  struct Case {
    bool split;
    std::string fileName;
    std::string shown;
  } cases[] = {
      {true, first, first},
      {true, "A - One [Airwavebottler].mp3", "Various File Names"},
      {false, first, "Various File Names"},
  };
  for (const Case& c : cases) {
    Settings.SplitFiles = c.split;
    StreamClient.FileName = c.fileName;
    Current(CreateTextSongList);
    Current(CreateHTMLSongList);
    EXPECT_TRUE(Contains(Document(".txt"), "\r\nFile Name: " + c.shown + "\r\n")) << c.shown;
    EXPECT_TRUE(Contains(Document(".html"), "<td>File Name: </td>\r\n<td>" + c.shown + "</td>\r\n</tr>\r\n</table>"))
        << c.shown;
  }
}

TEST_F(Documents, SongListWithNewFolderButNoSplitStaysInTheSaveFolder) {
  OneSongRecording();
  Settings.NewFolder = true;
  Current(CreateTextSongList);
  EXPECT_TRUE(Contains(Document(".txt"), "\r\nFolder Name: Old Folder\r\n\r\n\r\n\r\n1.- "));
}

TEST_F(Documents, SongListFailureIsShownOnTheConsoleLine) {
  OneSongRecording();
  Settings.DestinationFolder = dir_ / "missing";
  Current(CreateTextSongList);
  Current(CreateHTMLSongList);
  const std::string reason = "No such file or directory";
  ASSERT_EQ(frontEnd_.console.size(), 2u);
  EXPECT_EQ(frontEnd_.console[0], "Cannot create file \"" + dir_ / "missing/" +
                                      StreamClient.FirstFileName.Get() + ".txt\". " + reason);
  EXPECT_EQ(frontEnd_.console[1], "Cannot create file \"" + dir_ / "missing/" +
                                      StreamClient.FirstFileName.Get() + ".html\". " + reason);
}

// --- playlists -------------------------------------------------------------

TEST_F(Documents, PlaylistsOfOneSong) {
  OneSongRecording();
  Current(CreatePLSPlaylist);
  Current(CreateM3UPlaylist);
  EXPECT_EQ(Document(".pls"), Golden("playlist_one_song.pls"));
  EXPECT_EQ(Document(".m3u"), Golden("playlist_one_song.m3u"));
}

TEST_F(Documents, PlaylistsOfThreeSongsInTheRecordingFolder) {
  ThreeSongRecording();
  Current(CreatePLSPlaylist);
  Current(CreateM3UPlaylist);
  EXPECT_EQ(FolderDocument(".pls"), Golden("playlist_three_songs.pls"));
  EXPECT_EQ(FolderDocument(".m3u"), Golden("playlist_three_songs.m3u"));
  EXPECT_TRUE(frontEnd_.console.empty());
}

TEST_F(Documents, PlaylistReplacesAnOldOneAndReportsAFailure) {
  OneSongRecording();
  WriteTestFile(dir_ / (StreamClient.FirstFileName.Get() + ".pls"), std::string(4000, 'o'));
  Current(CreatePLSPlaylist);
  EXPECT_EQ(Document(".pls"), Golden("playlist_one_song.pls"));

  Settings.DestinationFolder = dir_ / "missing";
  Current(CreatePLSPlaylist);
  Current(CreateM3UPlaylist);
  EXPECT_EQ(frontEnd_.console,
            (std::vector<std::string>{"Playlist was not created!", "Playlist was not created!"}));
}

// --- folder icon -----------------------------------------------------------

class FolderIcon : public Documents {
 protected:
  void SetUp() override {
    Documents::SetUp();
    ProgramFolder = std::string(AWB_SOURCE_DIR) + "/data";
    folder_ = dir_ / "Radio";
    std::filesystem::create_directory(folder_);
    StreamClient.StreamName = "Radio";
    StreamClient.Bitrate = "128";
  }
  std::string In(const std::string& name) const { return ReadTestFile(folder_ + "/" + name); }
  std::string folder_;
};

TEST_F(FolderIcon, WritesTheIconDesktopIniAndDirectoryEntry) {
  SetFolderIcon(folder_);
  EXPECT_EQ(In("Icon.ico"), ReadTestFile(std::string(AWB_SOURCE_DIR) + "/data/System/Icon.ico"));
  EXPECT_EQ(In("Desktop.ini"),
            "[.ShellClassInfo]\r\nIconFile=Icon.ico\r\nIconIndex=0\r\nInfoTip=Radio - 128Kbps\r\n");
  EXPECT_EQ(In(".directory"), "[Desktop Entry]\nIcon=./Icon.ico\nComment=Radio - 128Kbps\n");
}

TEST_F(FolderIcon, EmptyBitrateStillEndsTheInfoTipWithKbps) {
  StreamClient.Bitrate = "";
  SetFolderIcon(folder_);
  EXPECT_TRUE(Contains(In("Desktop.ini"), "\r\nInfoTip=Radio - Kbps\r\n"));
  EXPECT_TRUE(Contains(In(".directory"), "\nComment=Radio - Kbps\n"));
}

TEST_F(FolderIcon, ResetDirLeavesDesktopIniAloneButTheIconIsWritten) {
  const std::string ini = "[.ShellClassInfo]\r\nResetDir=1\r\nInfoTip=mine\r\n";
  WriteTestFile(folder_ + "/Desktop.ini", ini);
  SetFolderIcon(folder_);
  EXPECT_EQ(In("Desktop.ini"), ini);
  EXPECT_FALSE(Exists(folder_ + "/.directory"));
  EXPECT_TRUE(Exists(folder_ + "/Icon.ico"));
}

TEST_F(FolderIcon, KeepsOtherEntriesOfAnExistingDesktopIni) {
  WriteTestFile(folder_ + "/Desktop.ini", "[Other]\r\nKey=1\r\n[.ShellClassInfo]\r\nInfoTip=old\r\nResetDir=0\r\n");
  SetFolderIcon(folder_);
  EXPECT_EQ(In("Desktop.ini"),
            "[Other]\r\nKey=1\r\n[.ShellClassInfo]\r\nInfoTip=Radio - 128Kbps\r\nResetDir=0\r\n"
            "IconFile=Icon.ico\r\nIconIndex=0\r\n");
}

TEST_F(FolderIcon, FailuresAreIgnored) {
  ProgramFolder = dir_ / "no program here";
  SetFolderIcon(folder_);
  EXPECT_FALSE(Exists(folder_ + "/Icon.ico"));
  EXPECT_TRUE(Exists(folder_ + "/Desktop.ini"));
  SetFolderIcon(dir_ / "missing folder");
  EXPECT_FALSE(Exists(dir_ / "missing folder"));
  EXPECT_TRUE(frontEnd_.console.empty());
}

// --- HTML templates --------------------------------------------------------

TEST(HtmlResources, NamesAreFoundWithoutRegardToCase) {
  const std::string body = ReadHTMLResource("htmlbody");
  EXPECT_EQ(ReadHTMLResource("HTMLBODY"), body);
  EXPECT_EQ(ReadHTMLResource("HtmlBody"), body);
  EXPECT_EQ(ReadHTMLResource("ProcessMsg"), ReadHTMLResource("processmsg"));
  EXPECT_NE(ReadHTMLResource("processmsg"), body);
  EXPECT_EQ(ReadHTMLResource(""), "");
  try {
    ReadHTMLResource("nope");
    ADD_FAILURE() << "no error for an unknown name";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Resource nope not found");
  }
}

TEST(HtmlResources, EveryLineEndsWithCrLf) {
  for (const char* name : {"htmlbody", "processmsg"}) {
    const std::string text = ReadHTMLResource(name);
    ASSERT_TRUE(EndsWith(text, "\r\n")) << name;
    EXPECT_EQ(ReplaceAll(text, "\r\n", "").find_first_of("\r\n"), std::string::npos) << name;
    EXPECT_TRUE(StartsWith(
        text, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n<html>\r\n<head>\r\n"))
        << name;
  }
}

TEST(HtmlResources, HtmlBodyHoldsThePlaceholderBetweenBlankLines) {
  const std::string body = ReadHTMLResource("htmlbody");
  EXPECT_TRUE(Contains(body, "<title>Airwavebottler</title>\r\n"));
  EXPECT_TRUE(EndsWith(body, "<body>\r\n\r\n%DATA%\r\n\r\n</body>\r\n</html>\r\n"));
  EXPECT_TRUE(EndsWith(ReplaceAll(body, "%DATA%", ""), "<body>\r\n\r\n\r\n\r\n</body>\r\n</html>\r\n"));
  // Content holding the placeholder itself goes in once, unchanged.
  EXPECT_TRUE(Contains(ReplaceAll(body, "%DATA%", "a %DATA% b"), "\r\na %DATA% b\r\n"));
}

TEST(HtmlResources, ProcessMsgMatchesItsGoldenFile) {
  EXPECT_EQ(ReadHTMLResource("processmsg"), Golden("processmsg.html"));
}

// Runs the waiting page's script in Node with a stand-in for the page: no
// blocks before the first tick, 1 to 26 blocks per round, still after 51 rounds.
TEST(HtmlResources, ProcessMsgAnimationStopsAfter51Rounds) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const std::string page = ReadHTMLResource("processmsg");
  size_t open = page.find("<script type=\"text/javascript\">");
  size_t close = page.find("</script>");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  std::string script = page.substr(open + 31, close - open - 31);
  script = ReplaceAll(ReplaceAll(script, "<!--", ""), "//-->", "");
  ASSERT_TRUE(Contains(page, "<body onload=\"BeginTimer()\">"));
  ASSERT_TRUE(Contains(page, "<div id=\"mydiv\" class=\"containerdiv\"></div>"));
  ASSERT_TRUE(Contains(page, "<b>%Header%</b><br>\r\nPlease wait!"));

  TempDir dir;
  WriteTestFile(dir / "run.js", R"(
const div = { innerHTML: "" };
const document = { getElementById: (id) => (id === "mydiv" ? div : null) };
let pending = null;
function setTimeout(f, ms) { if (ms !== 25 || pending) throw new Error("bad timer"); pending = f; }
function clearTimeout() { pending = null; }
)" + script + R"(
const blocks = () => (div.innerHTML.match(/class="blocks"/g) || []).length;
BeginTimer();
const before = blocks();
let ticks = 0, most = 0, ok = true;
while (pending && ticks < 5000) {
  const f = pending; pending = null; f(); ++ticks;
  const n = blocks();
  if (n !== ((ticks - 1) % 26) + 1) ok = false;
  most = Math.max(most, n);
}
const lefts = div.innerHTML.match(/left: (\d+)px/g) || [];
console.log([before, ticks, blocks(), most, ok, lefts[0], lefts[25], pending === null].join(" "));
)");
  FILE* out = popen(("node " + dir / "run.js" + " 2>&1").c_str(), "r");
  ASSERT_NE(out, nullptr);
  char buffer[512] = {};
  std::string result = fgets(buffer, sizeof buffer, out) ? buffer : "";
  pclose(out);
  EXPECT_EQ(Trim(result), "0 1326 26 26 true left: 11px left: 286px true");
}

}  // namespace
