// The documents of a recording: CUE sheet, song lists, playlists, the folder
// icon files and the HTML templates they are built from.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "TempDir.h"
#include "config/HtmlResources.h"
#include "config/Settings.h"
#include "documents/CueSheet.h"
#include "documents/FolderIcon.h"
#include "documents/PlaylistWriter.h"
#include "documents/RecordingRecord.h"
#include "documents/SongListWriter.h"
#include "text/Clock.h"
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
  void SetUp() override {
    r_.saveFolder = dir_.Path();
    r_.startTime = kStart;
    r_.folderName = "Old Folder";
    r_.now = kStart;
  }

  void At(double secondsAfterStart) { r_.now = kStart + secondsAfterStart * kSecond; }
  void AddSong(const std::string& title, const std::string& duration, const std::string& indexTime) {
    r_.songs.push_back({title, duration, indexTime, ""});
  }

  // A recording into one file with one song, 3:41 long.
  void OneSongRecording() {
    r_.streamName = "Radio";
    r_.host = "stream.example.net";
    r_.port = 8000;
    r_.path = "";
    r_.contentType = "audio/mpeg";
    r_.genre = "Pop";
    r_.bitrate = "128";
    r_.extension = "mp3";
    r_.firstFileName = "2008-03-01 18-05-09 - Radio.mp3";
    r_.fileName = "2008-03-01 18-05-09 - Radio.mp3";
    r_.songStart = 30 * kSecond;
    AddSong("A - One", "00:00:30,000", "00:30:00");
    At(221);
  }

  // A split recording into its own folder, three songs, 25 hours long, with
  // texts that HTML must escape.
  void ThreeSongRecording() {
    r_.splitFiles = true;
    r_.newFolder = true;
    r_.streamName = "Rock <&> \"Roll\"";
    r_.host = "live.example.org";
    r_.port = 80;
    r_.path = "live/stream?x=1&y=2";
    r_.contentType = "audio/aacp";
    r_.genre = "Rock & Roll";
    r_.bitrate = "";
    r_.extension = "aac";
    r_.folderName = "Rock __ _Roll_";
    r_.firstFileName = "2008-03-01 18-05-09 - Rock __ _Roll_.aac";
    r_.fileName = "Sigur Rós - Hoppípolla [Airwavebottler].aac";
    std::filesystem::create_directory(dir_ / "Rock __ _Roll_");
    AddSong("Tom & Jerry - <Live>", "00:03:00,250", "00:10:00");
    AddSong("Sigur Rós - Hoppípolla", "00:04:05,999", "03:10:00");
    AddSong("A=B, C - \"D\"", "00:02:30,000", "07:15:00");
    r_.songStart = (25 * 3600 - 150) * kSecond;
    At(25 * 3600);
  }

  std::string Document(const std::string& extension) const {
    return ReadTestFile(dir_ / (r_.firstFileName + extension));
  }
  std::string FolderDocument(const std::string& extension) const {
    return ReadTestFile(dir_ / (r_.folderName + "/" + r_.firstFileName + extension));
  }

  TempDir dir_;
  RecordingRecord r_;
};

// --- CUE sheet -------------------------------------------------------------

TEST_F(Documents, CueSheetOfTwoSongs) {
  r_.createCUE = true;
  r_.fileName = "2008-03-01 18-05-09 - Radio.mp3";
  r_.extension = "mp3";
  r_.streamName = "Radio";
  r_.genre = "Pop";
  AddSong("A - One", "00:03:00,000", "01:00:00");
  AddSong("B - Two", "00:00:00,000", "04:00:00");
  ASSERT_EQ(WriteCueSheet(r_), std::nullopt);
  EXPECT_EQ(ReadTestFile(dir_ / "2008-03-01 18-05-09 - Radio.cue"), Golden("cue_two_songs.cue"));
}

TEST_F(Documents, CueSheetOverAnHourWithQuotesAndOddTitles) {
  r_.createCUE = true;
  r_.fileName = "2008-03-01 18-05-09 - Radio _Best_.aac";
  r_.extension = "aac";
  r_.streamName = "Radio \"Best\"";
  r_.genre = "Rock & Roll";
  const std::pair<const char*, const char*> songs[] = {
      {"Station Jingle", "00:20:00"},        {"Artist -  Song", "03:10:00"},
      {"Say \"Hi\" - The \"Band\"", "07:00:00"}, {"A - B - C", "12:30:00"},
      {"Sigur Rós - Hoppípolla", "18:00:00"}, {"Кино - Группа крови", "24:45:00"},
      {" - Lead", "31:00:00"},               {"Tail - ", "38:15:00"},
      {"Nine - 9", "45:00:00"},              {"Ten - 10", "59:59:00"},
      {"Eleven - 11", "61:05:00"}};
  for (const auto& [title, index] : songs) AddSong(title, "", index);
  ASSERT_EQ(WriteCueSheet(r_), std::nullopt);
  EXPECT_EQ(ReadTestFile(dir_ / "2008-03-01 18-05-09 - Radio _Best_.cue"), Golden("cue_long.cue"));
}

TEST_F(Documents, CueSheetReplacesTheOldSheetAndIsSkippedWhenOff) {
  r_.fileName = "x.mp3";
  r_.extension = "mp3";
  r_.streamName = "Radio";
  r_.genre = "Pop";
  AddSong("A - One", "", "00:00:00");
  EXPECT_EQ(WriteCueSheet(r_), std::nullopt);
  EXPECT_FALSE(Exists(dir_ / "x.cue"));

  r_.createCUE = true;
  WriteTestFile(dir_ / "x.cue", std::string(5000, 'o'));
  ASSERT_EQ(WriteCueSheet(r_), std::nullopt);
  EXPECT_EQ(ReadTestFile(dir_ / "x.cue"),
            "FILE \"x.mp3\" mp3\r\nTITLE \"Radio\"\r\nPERFORMER \"VA - Pop\"\r\n"
            "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    PERFORMER \"A\"\r\n"
            "    INDEX 01 00:00:00\r\n");
  EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{"x.cue"});
}

TEST_F(Documents, CueSheetFailureIsReturned) {
  r_.createCUE = true;
  r_.saveFolder = dir_ / "missing";
  r_.fileName = "x.mp3";
  AddSong("A - One", "", "00:00:00");
  EXPECT_EQ(WriteCueSheet(r_), "Cannot create file \"" + dir_ / "missing/x.cue" + "\". No such file or directory");
}

// --- song lists ------------------------------------------------------------

TEST_F(Documents, SongListsOfOneSong) {
  OneSongRecording();
  EXPECT_EQ(CreateHTMLSongList(r_), std::nullopt);
  EXPECT_EQ(CreateTextSongList(r_), std::nullopt);
  EXPECT_EQ(Document(".html"), Golden("songlist_one_song.html"));
  EXPECT_EQ(Document(".txt"), Golden("songlist_one_song.txt"));
}

TEST_F(Documents, SongListsOfThreeSongsInTheRecordingFolder) {
  ThreeSongRecording();
  EXPECT_EQ(CreateHTMLSongList(r_), std::nullopt);
  EXPECT_EQ(CreateTextSongList(r_), std::nullopt);
  EXPECT_EQ(FolderDocument(".html"), Golden("songlist_three_songs.html"));
  EXPECT_EQ(FolderDocument(".txt"), Golden("songlist_three_songs.txt"));
}

TEST_F(Documents, SongListNamesTheFirstFileOnlyWhileTheSplitRecordingIsStillInIt) {
  OneSongRecording();
  const std::string first = r_.firstFileName;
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
    r_.splitFiles = c.split;
    r_.fileName = c.fileName;
    CreateTextSongList(r_);
    CreateHTMLSongList(r_);
    EXPECT_TRUE(Contains(Document(".txt"), "\r\nFile Name: " + c.shown + "\r\n")) << c.shown;
    EXPECT_TRUE(Contains(Document(".html"), "<td>File Name: </td>\r\n<td>" + c.shown + "</td>\r\n</tr>\r\n</table>"))
        << c.shown;
  }
}

TEST_F(Documents, SongListWithNewFolderButNoSplitStaysInTheSaveFolder) {
  OneSongRecording();
  r_.newFolder = true;
  CreateTextSongList(r_);
  EXPECT_TRUE(Contains(Document(".txt"), "\r\nFolder Name: Old Folder\r\n\r\n\r\n\r\n1.- "));
}

TEST_F(Documents, SongListFailureIsReturned) {
  OneSongRecording();
  r_.saveFolder = dir_ / "missing";
  const std::string reason = "No such file or directory";
  EXPECT_EQ(CreateTextSongList(r_),
            "Cannot create file \"" + dir_ / "missing/" + r_.firstFileName + ".txt\". " + reason);
  EXPECT_EQ(CreateHTMLSongList(r_),
            "Cannot create file \"" + dir_ / "missing/" + r_.firstFileName + ".html\". " + reason);
}

// --- playlists -------------------------------------------------------------

TEST_F(Documents, PlaylistsOfOneSong) {
  OneSongRecording();
  EXPECT_EQ(CreatePLSPlaylist(r_), std::nullopt);
  EXPECT_EQ(CreateM3UPlaylist(r_), std::nullopt);
  EXPECT_EQ(Document(".pls"), Golden("playlist_one_song.pls"));
  EXPECT_EQ(Document(".m3u"), Golden("playlist_one_song.m3u"));
}

TEST_F(Documents, PlaylistsOfThreeSongsInTheRecordingFolder) {
  ThreeSongRecording();
  EXPECT_EQ(CreatePLSPlaylist(r_), std::nullopt);
  EXPECT_EQ(CreateM3UPlaylist(r_), std::nullopt);
  EXPECT_EQ(FolderDocument(".pls"), Golden("playlist_three_songs.pls"));
  EXPECT_EQ(FolderDocument(".m3u"), Golden("playlist_three_songs.m3u"));
}

TEST_F(Documents, PlaylistReplacesAnOldOneAndReportsAFailure) {
  OneSongRecording();
  WriteTestFile(dir_ / (r_.firstFileName + ".pls"), std::string(4000, 'o'));
  EXPECT_EQ(CreatePLSPlaylist(r_), std::nullopt);
  EXPECT_EQ(Document(".pls"), Golden("playlist_one_song.pls"));

  r_.saveFolder = dir_ / "missing";
  EXPECT_EQ(CreatePLSPlaylist(r_), "Playlist was not created!");
  EXPECT_EQ(CreateM3UPlaylist(r_), "Playlist was not created!");
}

TEST_F(Documents, PlaylistsNameTheFilesTheSongsWentTo) {
  ThreeSongRecording();
  r_.newFolder = false;  // the playlist in the save folder
  r_.songs[0].FileName = "(1) Tom _ Jerry - _Live_ [Airwavebottler].aac";
  r_.songs[1].FileName = "Sigur Rós - Hoppípolla [Airwavebottler].aac";
  r_.songs[2].FileName = "(2) A=B_ C - _D_ [Airwavebottler].aac";
  struct Case {
    bool split;
    std::vector<std::string> listed;
  } cases[] = {
      {true, {r_.songs[0].FileName, r_.songs[1].FileName, r_.songs[2].FileName}},
      // One file for the whole recording: the names that split files would have.
      {false,
       {"Tom _ Jerry - _Live_ [Airwavebottler].aac", "Sigur Rós - Hoppípolla [Airwavebottler].aac",
        "A=B_ C - _D_ [Airwavebottler].aac"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.split ? "split" : "one file");
    r_.splitFiles = c.split;
    for (TSong& song : r_.songs) song.FileName = c.split ? song.FileName : r_.firstFileName;
    ASSERT_EQ(CreatePLSPlaylist(r_), std::nullopt);
    ASSERT_EQ(CreateM3UPlaylist(r_), std::nullopt);
    const std::string pls = Document(".pls"), m3u = Document(".m3u");
    for (size_t i = 0; i < c.listed.size(); ++i) {
      EXPECT_TRUE(Contains(pls, "\r\nFile" + std::to_string(i + 1) + "=" + c.listed[i] + "\r\n")) << pls;
      EXPECT_TRUE(Contains(m3u, "\r\n" + c.listed[i] + "\r\n")) << m3u;
    }
  }
}

// Lengths are cut to whole seconds, never rounded up.
TEST_F(Documents, SongLengthsAreCutToWholeSeconds) {
  struct Case {
    std::string name;
    int songs;
    std::string storedDuration;  // of every song but the last
    double lastSongSeconds;
    std::vector<std::string> lengths;
    std::vector<int> seconds;
  } cases[] = {
      {"one song of 2:05.7", 1, "", 125.7, {"00:02:05"}, {125}},
      {"a stored Duration of 2:05.7", 2, "00:02:05,700", 10, {"00:02:05", "00:00:10"}, {125, 10}},
      {"a last song of 2:05.7", 2, "00:01:00,000", 125.7, {"00:01:00", "00:02:05"}, {60, 125}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r_.songs.clear();
    r_.extension = "mp3";
    r_.firstFileName = "first.mp3";
    for (int i = 0; i < c.songs; ++i) AddSong("Song " + std::to_string(i + 1), c.storedDuration, "00:00:00");
    r_.songStart = 500 * kSecond;
    At(500 + c.lastSongSeconds);
    if (c.songs == 1) At(c.lastSongSeconds);
    ASSERT_EQ(CreateTextSongList(r_), std::nullopt);
    ASSERT_EQ(CreatePLSPlaylist(r_), std::nullopt);
    const std::string list = Document(".txt"), pls = Document(".pls");
    for (int i = 0; i < c.songs; ++i) {
      const std::string n = std::to_string(i + 1);
      EXPECT_TRUE(Contains(list, "\r\n" + n + ".- Song " + n + "\t" + c.lengths[i] + "\r\n")) << list;
      EXPECT_TRUE(Contains(pls, "\r\nLength" + n + "=" + std::to_string(c.seconds[i]) + "\r\n")) << pls;
    }
  }
}

// A full disk, as a file-size limit makes it: every document reports its
// failure, leaves no empty or partial file, and an earlier version stays.
TEST_F(Documents, DocumentThatDoesNotFitLeavesNoFileBehind) {
  OneSongRecording();
  r_.createCUE = true;
  const std::string cue = dir_ / "2008-03-01 18-05-09 - Radio.cue";
  WriteTestFile(dir_ / (r_.firstFileName + ".pls"), "earlier playlist");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  limit.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const auto cueResult = WriteCueSheet(r_);
  const auto html = CreateHTMLSongList(r_);
  const auto text = CreateTextSongList(r_);
  const auto pls = CreatePLSPlaylist(r_);
  const auto m3u = CreateM3UPlaylist(r_);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  const std::string tooLarge = "\". File too large";
  EXPECT_EQ(cueResult, "Cannot write file \"" + cue + tooLarge);
  EXPECT_EQ(html, "Cannot write file \"" + dir_ / (r_.firstFileName + ".html") + tooLarge);
  EXPECT_EQ(text, "Cannot write file \"" + dir_ / (r_.firstFileName + ".txt") + tooLarge);
  EXPECT_EQ(pls, "Playlist was not created!");
  EXPECT_EQ(m3u, "Playlist was not created!");
  EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{r_.firstFileName + ".pls"});
  EXPECT_EQ(Document(".pls"), "earlier playlist");
}

TEST_F(Documents, LinkInADocumentsPlaceIsReplacedNotFollowed) {
  OneSongRecording();
  TempDir outside;
  WriteTestFile(outside / "precious", "precious");
  const std::string pls = dir_ / (r_.firstFileName + ".pls");
  ASSERT_EQ(::symlink((outside / "precious").c_str(), pls.c_str()), 0);
  // A temporary file left behind, or a link in its place, is no obstacle either.
  ASSERT_EQ(::symlink((outside / "precious").c_str(), (pls + "~").c_str()), 0);
  EXPECT_EQ(CreatePLSPlaylist(r_), std::nullopt);
  EXPECT_EQ(ReadTestFile(outside / "precious"), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(pls));
  EXPECT_EQ(Document(".pls"), Golden("playlist_one_song.pls"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(pls + "~")));
}

// --- folder icon -----------------------------------------------------------

class FolderIcon : public Documents {
 protected:
  void SetUp() override {
    Documents::SetUp();
    ProgramFolder = std::string(AWB_SOURCE_DIR) + "/data";
    folder_ = dir_ / "Radio";
    std::filesystem::create_directory(folder_);
  }
  void SetIcon(const std::string& folder, const std::string& bitrate = "128") {
    SetFolderIcon(folder, "Radio", bitrate);
  }
  std::string In(const std::string& name) const { return ReadTestFile(folder_ + "/" + name); }
  std::string folder_;
};

TEST_F(FolderIcon, WritesTheIconDesktopIniAndDirectoryEntry) {
  SetIcon(folder_);
  EXPECT_EQ(In("Icon.ico"), ReadTestFile(std::string(AWB_SOURCE_DIR) + "/data/System/Icon.ico"));
  EXPECT_EQ(In("Desktop.ini"),
            "[.ShellClassInfo]\r\nIconFile=Icon.ico\r\nIconIndex=0\r\nInfoTip=Radio - 128Kbps\r\n");
  EXPECT_EQ(In(".directory"), "[Desktop Entry]\nIcon=./Icon.ico\nComment=Radio - 128Kbps\n");
}

TEST_F(FolderIcon, EmptyBitrateStillEndsTheInfoTipWithKbps) {
  SetIcon(folder_, "");
  EXPECT_TRUE(Contains(In("Desktop.ini"), "\r\nInfoTip=Radio - Kbps\r\n"));
  EXPECT_TRUE(Contains(In(".directory"), "\nComment=Radio - Kbps\n"));
}

TEST_F(FolderIcon, ResetDirLeavesDesktopIniAloneButTheIconIsWritten) {
  const std::string ini = "[.ShellClassInfo]\r\nResetDir=1\r\nInfoTip=mine\r\n";
  WriteTestFile(folder_ + "/Desktop.ini", ini);
  SetIcon(folder_);
  EXPECT_EQ(In("Desktop.ini"), ini);
  EXPECT_FALSE(Exists(folder_ + "/.directory"));
  EXPECT_TRUE(Exists(folder_ + "/Icon.ico"));
}

TEST_F(FolderIcon, KeepsOtherEntriesOfAnExistingDesktopIni) {
  WriteTestFile(folder_ + "/Desktop.ini", "[Other]\r\nKey=1\r\n[.ShellClassInfo]\r\nInfoTip=old\r\nResetDir=0\r\n");
  SetIcon(folder_);
  EXPECT_EQ(In("Desktop.ini"),
            "[Other]\r\nKey=1\r\n[.ShellClassInfo]\r\nInfoTip=Radio - 128Kbps\r\nResetDir=0\r\n"
            "IconFile=Icon.ico\r\nIconIndex=0\r\n");
}

TEST_F(FolderIcon, FailuresAreIgnored) {
  ProgramFolder = dir_ / "no program here";
  SetIcon(folder_);
  EXPECT_FALSE(Exists(folder_ + "/Icon.ico"));
  EXPECT_TRUE(Exists(folder_ + "/Desktop.ini"));
  SetIcon(dir_ / "missing folder");
  EXPECT_FALSE(Exists(dir_ / "missing folder"));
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
