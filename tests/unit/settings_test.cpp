#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "config/AddressBook.h"
#include "config/IniFile.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "sys/FileIo.h"
#include "TempDir.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;

namespace {

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsToStartup();
    fs::create_directory(home / "System");
    ProgramFolder = home.Path();
  }
  void TearDown() override { ResetSettingsToStartup(); }

  std::string Path() const { return home / "System/settings.ini"; }
  void WriteSettings(const std::string& lfText) { WriteTestFile(Path(), ReplaceAll(lfText, "\n", "\r\n")); }
  IniFile Saved() const { return IniFile::Parse(ReadTestFile(Path())); }

  TempDir home;
};

TEST_F(SettingsFileTest, MissingFileGivesTheDefaults) {
  Settings.ScheduledRun = true;
  Settings.LengthSecond = 33;
  LoadSettings();
  const TSettings& s = Settings;
  EXPECT_EQ(s.DestinationFolder.Get(), "");
  EXPECT_EQ(s.MaxRecents, 15);
  EXPECT_EQ(s.BrowserRefresh, 60000);
  EXPECT_EQ(s.TextSpeed, 250);
  EXPECT_EQ(s.ScrollerWait, 1000);
  EXPECT_FALSE(s.CreateCUE || s.WinampEmulation || s.SplitFiles || s.NewFolder || s.FolderFromStreamName ||
               s.DeleteIncomplete || s.CreateSonglist || s.SonglistHTML || s.UseScheduler || s.DailyRecord ||
               s.CreatePlaylist || s.WriteID3Tag || s.Reconnect);
  EXPECT_EQ(s.StartYear, 2007);
  EXPECT_EQ(s.StartMonth, 12);
  EXPECT_EQ(s.StartDay, 12);
  EXPECT_EQ(s.StartHour, 18);
  EXPECT_EQ(s.StartMinute, 10);
  EXPECT_EQ(s.StartSecond, 0);
  EXPECT_EQ(s.LengthHour, 19);
  EXPECT_EQ(s.LengthMinute, 10);
  EXPECT_EQ(s.RadioAddress.Get(), "");
  EXPECT_TRUE(s.PlaylistPLS);
  EXPECT_TRUE(s.UseFolderIcon);
  EXPECT_EQ(s.TrayIconIndex, 0);
  EXPECT_EQ(s.Language.Get(), "English");
  EXPECT_EQ(s.RadioBrowserServer.Get(), "");
  EXPECT_TRUE(s.NotifyRecordingEnd && s.CountStationClicks && s.HideBrokenStations);
  EXPECT_EQ(AddressList, TStringArray{kDefaultStreamAddress});
  EXPECT_TRUE(AddressBoxItems().empty()) << "the default entry is the last one, which the box leaves out";
  // Neither has a key, so loading leaves both alone.
  EXPECT_TRUE(s.ScheduledRun);
  EXPECT_EQ(s.LengthSecond, 33);
}

// A settings file as the original program left it: CR LF, Latin-1 text,
// sections in the order its first save made them.
TEST_F(SettingsFileTest, ReadsAFileOfTheOriginalProgram) {
  fs::copy_file(fs::path(AWB_TEST_DATA) / "ini/settings-original.ini", Path());
  LoadSettings();
  const TSettings& s = Settings;
  EXPECT_EQ(s.DestinationFolder.Get(), "D:\\Musik\\Gr\xFC\xDF" "e");
  EXPECT_TRUE(s.CreateCUE);
  EXPECT_TRUE(s.WinampEmulation);
  EXPECT_EQ(AddressList, (TStringArray{"radio.example.net:8000/live", "10.0.0.5:8080", ""}));
  EXPECT_EQ(s.MaxRecents, 20);
  EXPECT_TRUE(s.CreateSonglist);
  EXPECT_TRUE(s.SonglistHTML);
  EXPECT_FALSE(s.SplitFiles);
  EXPECT_FALSE(s.NewFolder) << "CUE sheets keep recordings out of new folders";
  EXPECT_TRUE(s.FolderFromStreamName);
  EXPECT_TRUE(s.DeleteIncomplete);
  EXPECT_EQ(s.TextSpeed, 120);
  EXPECT_EQ(s.ScrollerWait, 3000);
  EXPECT_EQ(s.BrowserRefresh, 120000);
  EXPECT_TRUE(s.CreatePlaylist);
  EXPECT_FALSE(s.PlaylistPLS);
  EXPECT_TRUE(s.WriteID3Tag);
  EXPECT_TRUE(s.UseScheduler);
  EXPECT_TRUE(s.DailyRecord);
  EXPECT_EQ(s.StartYear, 2009);
  EXPECT_EQ(s.StartMonth, 3);
  EXPECT_EQ(s.StartDay, 14);
  EXPECT_EQ(s.StartHour, 6);
  EXPECT_EQ(s.StartMinute, 30);
  EXPECT_EQ(s.StartSecond, 15);
  EXPECT_EQ(s.LengthHour, 1);
  EXPECT_EQ(s.LengthMinute, 45);
  EXPECT_EQ(s.RadioAddress.Get(), "radio.example.net:8000/live");
  EXPECT_EQ(s.Language.Get(), "Deutsch");
  EXPECT_FALSE(s.UseFolderIcon);
  EXPECT_EQ(s.TrayIconIndex, 2);
}

TEST_F(SettingsFileTest, KeyConversionsAndCuts) {
  struct Case {
    const char* what;
    const char* file;  // LF line ends
    std::function<std::string()> field;
    std::string expected;
  };
  auto number = [](const Guarded<int32_t>& field) { return [&field] { return std::to_string(field.Get()); }; };
  auto flag = [](const Guarded<bool>& field) { return [&field] { return std::string(field ? "1" : "0"); }; };
  auto text = [](const GuardedString& field) { return [&field] { return field.Get(); }; };
  const std::string longName(70, 'L');
  const std::string languageFile = "[Main Settings]\nLanguage=" + longName + "\n";
  const TSettings& s = Settings;
  const Case cases[] = {
      {"refresh 0 switches it off", "[Main Settings]\nBrowser Refresh=0\n", number(s.BrowserRefresh), "0"},
      {"refresh in minutes", "[Main Settings]\nBrowser Refresh=5\n", number(s.BrowserRefresh), "300000"},
      {"scroller wait in hexadecimal seconds", "[Main Settings]\nScroller Wait=0x2\n", number(s.ScrollerWait),
       "2000"},
      {"a word is no boolean", "[Main Settings]\nCreate Songlist=true\n", flag(s.CreateSonglist), "0"},
      {"any non-zero number is true", "[Main Settings]\nCreate Songlist=2\n", flag(s.CreateSonglist), "1"},
      {"a word keeps a true default", "[Main Settings]\nPLS=yes\n", flag(s.PlaylistPLS), "1"},
      {"language trimmed", "[Main Settings]\nLanguage=\"  Deutsch  \"\n", text(s.Language), "Deutsch"},
      {"language cut to 64", languageFile.c_str(), text(s.Language), longName.substr(0, 64)},
      {"radio address trimmed", "[Schedulder]\nRadio Address=' host:80/a '\n", text(s.RadioAddress), "host:80/a"},
      {"destination folder keeps its blanks", "[File Settings]\nDestination Folder=\" /music \"\n",
       text(s.DestinationFolder), " /music "},
      {"Dayly Record in Schedulder is ignored", "[Schedulder]\nDayly Record=1\n", flag(s.DailyRecord), "0"},
      {"Dayly Record is read from Scedulder", "[Scedulder]\nDayly Record=1\n", flag(s.DailyRecord), "1"},
      {"directory server trimmed", "[Radio Browser]\nServer= mirror.example.org:8443 \n", text(s.RadioBrowserServer),
       "mirror.example.org:8443"},
      {"clicks not counted", "[Radio Browser]\nCount Clicks=0\n", flag(s.CountStationClicks), "0"},
      {"no notice at a recording's end", "[Main Settings]\nNotify Recording End=0\n", flag(s.NotifyRecordingEnd), "0"},
      {"broken stations shown", "[radio browser]\nhide broken=0\n", flag(s.HideBrokenStations), "0"},
  };
  for (const Case& c : cases) {
    WriteSettings(c.file);
    LoadSettings();
    EXPECT_EQ(c.field(), c.expected) << c.what;
  }
}

// A file edited by hand: each number is held to the range that the settings
// dialog offers (a list of two billion recent addresses cannot be made), and
// a key that is missing or holds no number still gives its default.
TEST_F(SettingsFileTest, NumbersAreHeldToTheDialogsRanges) {
  struct Case {
    const char* section;
    const char* key;
    const Guarded<int32_t>& field;
    int32_t below, above;  // what a value far below and far above the range loads as
    int32_t fallback;      // missing or no number
  };
  const TSettings& s = Settings;
  const Case cases[] = {
      {"Main Settings", "Max Recents", s.MaxRecents, 5, 50, 15},
      {"Main Settings", "Browser Refresh", s.BrowserRefresh, 0, 50 * 60000, 60000},
      {"Main Settings", "Text Speed", s.TextSpeed, 50, 500, 250},
      {"Main Settings", "Scroller Wait", s.ScrollerWait, 1000, 10000, 1000},
      {"Main Settings", "Tray Icon Index", s.TrayIconIndex, 0, 3, 0},
      {"Schedulder", "Start Year", s.StartYear, 2008, 2100, 2007},
      {"Schedulder", "Start Month", s.StartMonth, 1, 12, 12},
      {"Schedulder", "Start Day", s.StartDay, 1, 31, 12},
      {"Schedulder", "Start Hour", s.StartHour, 0, 23, 18},
      {"Schedulder", "Start Minute", s.StartMinute, 0, 59, 10},
      {"Schedulder", "Start Second", s.StartSecond, 0, 59, 0},
      {"Schedulder", "Length Hour", s.LengthHour, 0, 23, 19},
      {"Schedulder", "Length Minute", s.LengthMinute, 0, 59, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string entry = std::string("[") + c.section + "]\n" + c.key + "=";
    for (const auto& [value, expected] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"2147483647", c.above}, {"-2147483648", c.below}, {"$FFFFFFFF", c.below}, {"0x7FFFFFFF", c.above},
             {"many", c.fallback}, {"", c.fallback}}) {
      WriteSettings(entry + value + "\n");
      LoadSettings();
      EXPECT_EQ(c.field.Get(), expected) << value;
    }
  }
  // What the dialog offers loads as it is.
  WriteSettings("[Main Settings]\nMax Recents=37\nText Speed=50\nScroller Wait=10\n[Schedulder]\nStart Hour=23\n");
  LoadSettings();
  EXPECT_EQ(s.MaxRecents, 37);
  EXPECT_EQ(s.TextSpeed, 50);
  EXPECT_EQ(s.ScrollerWait, 10000);
  EXPECT_EQ(s.StartHour, 23);
  // The recent list of the largest count that the file may ask for.
  WriteSettings("[Main Settings]\nMax Recents=2147483647\n");
  LoadSettings();
  const AddressBoxContent box = AddAddressToRecents("radio.example:8000/", {});
  EXPECT_EQ(AddressList.size(), 2u);  // the address and the empty element after it, as reloaded
  EXPECT_EQ(box.text, "radio.example:8000/");
}

TEST_F(SettingsFileTest, CueRule) {
  struct Case {
    bool split, cue, newFolder;
    bool splitAfter, newFolderAfter;
  } cases[] = {
      {true, true, false, false, false},
      {false, true, true, false, false},
      {true, true, true, false, true},  // only one change per load
      {true, false, true, true, true},
  };
  for (const Case& c : cases) {
    WriteSettings(std::string("[File Settings]\nCreate CUE Files=") + (c.cue ? "1" : "0") +
                  "\n[Main Settings]\nSplit Files=" + (c.split ? "1" : "0") +
                  "\nNew Folder=" + (c.newFolder ? "1" : "0") + "\n");
    LoadSettings();
    EXPECT_EQ(Settings.SplitFiles, c.splitAfter) << c.split << c.cue << c.newFolder;
    EXPECT_EQ(Settings.NewFolder, c.newFolderAfter) << c.split << c.cue << c.newFolder;
    EXPECT_EQ(Settings.CreateCUE, c.cue);
  }
}

TEST_F(SettingsFileTest, AddressListLoads) {
  struct Case {
    std::string value;
    TStringArray list;
    TStringArray box;
  } cases[] = {
      {"a|b|", {"a", "b", ""}, {"a", "b"}},
      {"a", {"a"}, {}},
      {"", {""}, {}},
      {"a||b|", {"a", "", "b", ""}, {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    WriteSettings("[ShoutCast]\nAddress List=" + c.value + "\n");
    LoadSettings();
    EXPECT_EQ(AddressList, c.list) << c.value;
    EXPECT_EQ(AddressBoxItems(), c.box) << c.value;
  }

  // 100 entries of 29 characters and their "|" make 3000; the cut at 2047
  // leaves 68 whole entries and the start of the 69th as the last element.
  std::string value;
  for (int i = 0; i < 100; ++i) value += "stream" + std::string(20, 'a' + i % 26) + std::to_string(100 + i) + "|";
  WriteSettings("[ShoutCast]\nAddress List=" + value + "\n");
  LoadSettings();
  ASSERT_EQ(AddressList.size(), 69u);
  EXPECT_EQ(AddressList[67], value.substr(67 * 30, 29));
  EXPECT_EQ(AddressList.back(), value.substr(68 * 30, 2047 - 68 * 30));
  EXPECT_EQ(AddressBoxItems().size(), 68u);
}

TEST_F(SettingsFileTest, AddressListSaves) {
  struct Case {
    TStringArray list;
    std::string value;
  } cases[] = {
      {{"a", "b", ""}, "a|b|"},
      {{"a", "  ", "b"}, "a|b|"},
      {{" a ", "b"}, " a |b|"},  // written untrimmed (the file read trims the whole value)
      {{}, ""},
  };
  for (const Case& c : cases) {
    AddressList = c.list;
    SaveSettings();
    EXPECT_NE(ReadTestFile(Path()).find("\r\nAddress List=" + c.value + "\r\n"), std::string::npos) << c.value;
  }
}

void SetEveryField() {
  TSettings& s = Settings;
  s.DestinationFolder = "/srv/rec";
  s.MaxRecents = 9;
  s.BrowserRefresh = 180000;
  s.TextSpeed = 75;
  s.ScrollerWait = 4000;
  s.CreateCUE = true;
  s.WinampEmulation = true;
  s.SplitFiles = false;
  s.NewFolder = false;
  s.FolderFromStreamName = true;
  s.DeleteIncomplete = true;
  s.CreateSonglist = true;
  s.SonglistHTML = true;
  s.UseScheduler = true;
  s.DailyRecord = true;
  s.ScheduledRun = true;
  s.StartYear = 2012;
  s.StartMonth = 4;
  s.StartDay = 30;
  s.StartHour = 23;
  s.StartMinute = 59;
  s.StartSecond = 58;
  s.LengthHour = 2;
  s.LengthMinute = 5;
  s.LengthSecond = 42;
  s.RadioAddress = "  host:9000/x  ";
  s.CreatePlaylist = true;
  s.PlaylistPLS = false;
  s.WriteID3Tag = true;
  s.UseFolderIcon = false;
  s.TrayIconIndex = 3;
  s.Language = " Deutsch ";
  s.Reconnect = true;
  s.NotifyRecordingEnd = false;
  s.RadioBrowserServer = " mirror.example.org:8443 ";
  s.CountStationClicks = false;
  s.HideBrokenStations = false;
  AddressList = {"one:80", "https://two:8443/p", ""};
}

TEST_F(SettingsFileTest, FreshFileHoldsEveryKeyInOrder) {
  SetEveryField();
  SaveSettings();
  EXPECT_EQ(ReadTestFile(Path()), ReplaceAll(R"([File Settings]
Destination Folder=/srv/rec
Create CUE Files=1
[Emulation]
Use Winamp Emulation=1
[ShoutCast]
Address List=one:80|https://two:8443/p|
[Main Settings]
Max Recents=9
Create Songlist=1
Songlist Type=1
Split Files=0
New Folder=0
Folder Name=1
Delete Incomplete Files=1
Text Speed=75
Scroller Wait=4
Browser Refresh=3
Create Playlist=1
PLS=0
ID3Tag=1
Language=Deutsch
Set Folder Icon=0
Tray Icon Index=3
Reconnect=1
Notify Recording End=0
[Schedulder]
Use Schedulder=1
Start Year=2012
Start Month=4
Start Day=30
Start Hour=23
Start Minute=59
Start Second=58
Length Hour=2
Length Minute=5
Radio Address=host:9000/x
[Scedulder]
Dayly Record=1
[Radio Browser]
Server=mirror.example.org:8443
Count Clicks=0
Hide Broken=0
)",
                                           "\n", "\r\n"));
}

TEST_F(SettingsFileTest, RoundTripAcrossARestart) {
  SetEveryField();
  SaveSettings();
  ResetSettingsToStartup();
  LoadSettings();
  const TSettings& s = Settings;
  EXPECT_EQ(s.DestinationFolder.Get(), "/srv/rec");
  EXPECT_EQ(s.MaxRecents, 9);
  EXPECT_EQ(s.BrowserRefresh, 180000);
  EXPECT_EQ(s.TextSpeed, 75);
  EXPECT_EQ(s.ScrollerWait, 4000);
  EXPECT_TRUE(s.CreateCUE && s.WinampEmulation && s.FolderFromStreamName && s.DeleteIncomplete &&
              s.CreateSonglist && s.SonglistHTML && s.UseScheduler && s.DailyRecord && s.CreatePlaylist &&
              s.WriteID3Tag && s.Reconnect);
  EXPECT_FALSE(s.SplitFiles || s.NewFolder || s.PlaylistPLS || s.UseFolderIcon || s.CountStationClicks ||
               s.HideBrokenStations || s.NotifyRecordingEnd);
  EXPECT_EQ(s.StartYear, 2012);
  EXPECT_EQ(s.StartMonth, 4);
  EXPECT_EQ(s.StartDay, 30);
  EXPECT_EQ(s.StartHour, 23);
  EXPECT_EQ(s.StartMinute, 59);
  EXPECT_EQ(s.StartSecond, 58);
  EXPECT_EQ(s.LengthHour, 2);
  EXPECT_EQ(s.LengthMinute, 5);
  EXPECT_EQ(s.RadioAddress.Get(), "host:9000/x");
  EXPECT_EQ(s.TrayIconIndex, 3);
  EXPECT_EQ(s.Language.Get(), "Deutsch");
  EXPECT_EQ(s.RadioBrowserServer.Get(), "mirror.example.org:8443");
  EXPECT_EQ(AddressList, (TStringArray{"one:80", "https://two:8443/p", ""}));
  // Neither is stored: the seconds of the length are lost with the restart.
  EXPECT_EQ(s.LengthSecond, 0);
  EXPECT_FALSE(s.ScheduledRun);
}

TEST_F(SettingsFileTest, SavingKeepsTheFilesOtherLines) {
  WriteSettings(
      "; notes of the user\n"
      "[Main Settings]\n"
      "Language=English\n"
      "Custom=kept\n"
      "\n"
      "[Plugins]\n"
      "Name=value\n");
  Settings.MaxRecents = 5;
  SaveSettings();
  const std::string text = ReadTestFile(Path());
  EXPECT_TRUE(text.starts_with("; notes of the user\r\n[Main Settings]\r\nLanguage=English\r\nCustom=kept\r\n"
                               "Max Recents=5\r\n"))
      << text;
  EXPECT_NE(text.find("\r\n\r\n[Plugins]\r\nName=value\r\n[File Settings]\r\n"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(Path() + ".tmp"));
}

TEST_F(SettingsFileTest, ReplacingKeepsThePermissions) {
  WriteSettings("[Main Settings]\nMax Recents=5\n");
  ASSERT_EQ(::chmod(Path().c_str(), 0640), 0);
  SaveSettings();
  struct stat after {};
  ASSERT_EQ(::stat(Path().c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// The tests run as root, whom file modes do not stop, so the failures are
// made with paths that nobody can write: no System folder, a file where a
// folder should be, a folder where the file or its temporary copy should be.
TEST_F(SettingsFileTest, FailedWriteRaisesAndKeepsTheOldFile) {
  const std::string oldText = "[Main Settings]\r\nMax Recents=7\r\n";
  struct Case {
    const char* what;
    std::function<std::string()> arrange;  // returns ProgramFolder
  } cases[] = {
      {"no System folder", [&] { return home / "bare"; }},
      {"program folder is a file",
       [&] {
         WriteTestFile(home / "file", "x");
         return home / "file";
       }},
      {"a folder in the file's place",
       [&] {
         fs::create_directories(home / "dir/System/settings.ini");
         return home / "dir";
       }},
      {"the temporary file cannot be made",
       [&] {
         fs::create_directories(home / "tmp/System/settings.ini.tmp/inside");
         WriteTestFile(home / "tmp/System/settings.ini", oldText);
         return home / "tmp";
       }},
  };
  for (const Case& c : cases) {
    ProgramFolder = c.arrange();
    const std::string path = SettingsFilePath();
    std::error_code ignored;
    const bool hadFile = fs::is_regular_file(path, ignored);
    Settings.MaxRecents = 30;
    try {
      SaveSettings();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const IniWriteError& error) {
      EXPECT_EQ(std::string(error.what()), "Unable to write to " + path) << c.what;
    }
    EXPECT_FALSE(fs::is_regular_file(path + ".tmp", ignored)) << c.what << ": temporary file left behind";
    if (hadFile) {
      EXPECT_EQ(ReadTestFile(path), oldText) << c.what;
    }
  }
  EXPECT_FALSE(fs::exists(home / "bare")) << "the folder is never created";
  EXPECT_TRUE(fs::is_directory(home / "dir/System/settings.ini"));
}

// Runs `body` in a child process and gives its exit status, or nothing when it
// has not ended within `limit` (it is then killed): a read that blocks must
// fail the test, not hang it.
std::optional<int> ExitStatusWithin(const std::function<int()>& body, std::chrono::seconds limit) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  if (child < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

TEST_F(SettingsFileTest, FifoInTheFilesPlaceIsNeitherReadNorReplaced) {
  ASSERT_EQ(::mkfifo(Path().c_str(), 0644), 0);
  enum Outcome { kAsExpected, kNotTheDefaults, kSaved, kOtherError };
  const std::optional<int> outcome = ExitStatusWithin(
      [this] {
        Settings.MaxRecents = 30;
        LoadSettings();
        if (Settings.MaxRecents != 15 || Settings.BrowserRefresh != 60000) return kNotTheDefaults;
        try {
          SaveSettings();
          return kSaved;
        } catch (const IniWriteError& error) {
          return std::string(error.what()) == "Unable to write to " + Path() ? kAsExpected : kOtherError;
        } catch (...) {
          return kOtherError;
        }
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(outcome.has_value()) << "blocked on the FIFO, or did not end normally";
  EXPECT_EQ(*outcome, kAsExpected) << "1: not the defaults, 2: saved over it, 3: another error";
  struct stat info {};
  ASSERT_EQ(::lstat(Path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_FALSE(fs::exists(Path() + ".tmp"));
}

TEST_F(SettingsFileTest, ReadOnlyFileIsNotReplaced) {
  const std::string oldText = "[Main Settings]\r\nMax Recents=7\r\n";
  WriteTestFile(Path(), oldText);
  ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
  // File modes do not stop root, so root saves as nobody, given the folder
  // and the file: as for any user, only the file's mode is in the way.
  const bool root = ::geteuid() == 0;
  const uid_t nobody = 65534;
  if (root) {
    for (const std::string& path : {home.Path(), home / "System", Path()})
      ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0) << path;
  }
  enum Outcome { kThrew, kSaved, kOtherError, kNotUnprivileged, kFolderNotWritable };
  const std::optional<int> outcome = ExitStatusWithin(
      [&] {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
          return kNotUnprivileged;
        if (::access((home / "System").c_str(), W_OK) != 0) return kFolderNotWritable;
        try {
          SaveSettings();
          return kSaved;
        } catch (const IniWriteError&) {
          return kThrew;
        } catch (...) {
          return kOtherError;
        }
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(outcome.has_value()) << "the save did not end normally";
  EXPECT_EQ(*outcome, kThrew)
      << "1: saved without an error, 2: another error, 3: could not become nobody, 4: the folder is not writable";
  EXPECT_EQ(ReadTestFile(Path()), oldText);
}

TEST_F(SettingsFileTest, AddAddress) {
  struct Case {
    const char* what;
    int maxRecents;
    TStringArray before;  // AddressList before
    std::string address;
    TStringArray box;
    TStringArray items;  // the box afterwards
    std::string stored;  // "Address List" in the file
  } cases[] = {
      {"new address goes first", 5, {}, "c:80", {"a:80", "b:80"}, {"c:80", "a:80", "b:80"}, "c:80|a:80|b:80|"},
      {"known address moves to the head", 5, {}, "b:80", {"a:80", "b:80", "c:80"}, {"b:80", "a:80", "c:80"},
       "b:80|a:80|c:80|"},
      {"a full list drops the oldest", 3, {}, "d:80", {"a:80", "b:80", "c:80"}, {"d:80", "a:80", "b:80"},
       "d:80|a:80|b:80|"},
      {"trimmed and without http://", 5, {}, "  http://e:8000/x  ", {" e:8000/x ", "", "f:80"},
       {"e:8000/x", "f:80"}, "e:8000/x|f:80|"},
      {"https:// is kept: it is a different address", 5, {}, "https://e:8000/x", {"e:8000/x"},
       {"https://e:8000/x", "e:8000/x"}, "https://e:8000/x|e:8000/x|"},
      {"slots after the copied entries keep what they held", 4, {"x:80", "y:80", "z:80", ""}, "n:80", {},
       {"n:80", "y:80", "z:80"}, "n:80|y:80|z:80|"},
      {"before the first save the address is still kept", 0, {}, "g:80", {"a:80"}, {"g:80"}, "g:80|"},
  };
  for (const Case& c : cases) {
    // No file yet: the box's list is all there is.
    fs::remove(Path());
    AddressList = c.before;
    Settings.MaxRecents = c.maxRecents;
    AddressBoxContent box = AddAddressToRecents(c.address, c.box);
    EXPECT_EQ(box.items, c.items) << c.what;
    EXPECT_EQ(box.text, ReplaceAll(Trim(c.address), "http://", "")) << c.what;
    EXPECT_EQ(Saved().ReadString("ShoutCast", "Address List", "?"), c.stored) << c.what;
  }
}

TEST_F(SettingsFileTest, AddAddressKeepsWhatTheFileGainedMeanwhile) {
  struct Case {
    const char* what;
    std::string file;    // "Address List" as another program left it
    TStringArray box;    // this program's list
    TStringArray items;  // the box afterwards
  } cases[] = {
      {"another program's address stays", "x:80|a:80|b:80|", {"a:80", "b:80"}, {"y:80", "x:80", "a:80", "b:80"}},
      {"one this program could not save stays in its place", "a:80|b:80|", {"z:80", "a:80", "b:80"},
       {"y:80", "z:80", "a:80", "b:80"}},
      {"both programs' new ones", "x:80|a:80|", {"z:80", "a:80"}, {"y:80", "x:80", "z:80", "a:80"}},
      {"an entry that the file lacks stays", "b:80|", {"a:80", "b:80"}, {"y:80", "a:80", "b:80"}},
      {"the file's order where they differ", "b:80|a:80|", {"a:80", "b:80"}, {"y:80", "b:80", "a:80"}},
      {"an empty list in the file", "", {"a:80"}, {"y:80", "a:80"}},
      {"the oldest drops out of a full list", "x:80|a:80|b:80|c:80|", {"a:80", "b:80", "c:80"},
       {"y:80", "x:80", "a:80", "b:80"}},
  };
  for (const Case& c : cases) {
    WriteSettings("[ShoutCast]\nAddress List=" + c.file + "\n");
    Settings.MaxRecents = 4;
    AddressList = c.box;
    AddressList.emplace_back();
    EXPECT_EQ(AddAddressToRecents("y:80", c.box).items, c.items) << c.what;
  }
}

TEST_F(SettingsFileTest, AddAddressWaitsForAnotherProgramsTurn) {
  Settings.MaxRecents = 5;
  WriteSettings("[ShoutCast]\nAddress List=a:80|\n");
  std::future<AddressBoxContent> added;
  {
    // Another program holds the folder while it writes its list.
    FolderLock other(home / "System");
    ASSERT_TRUE(other.Locked());
    added = std::async(std::launch::async, [] { return AddAddressToRecents("y:80", {"a:80"}); });
    EXPECT_EQ(added.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the address was added while the other program held the folder";
    WriteSettings("[ShoutCast]\nAddress List=x:80|a:80|\n");
  }
  EXPECT_EQ(added.get().items, (TStringArray{"y:80", "x:80", "a:80"}));
  EXPECT_EQ(Saved().ReadString("ShoutCast", "Address List", "?"), "y:80|x:80|a:80|");
}

TEST_F(SettingsFileTest, AddAddressReloadsTheWholeFile) {
  Settings.MaxRecents = 5;
  Settings.SplitFiles = true;
  Settings.CreateCUE = true;
  Settings.LengthSecond = 12;
  AddAddressToRecents("a:80", {});
  EXPECT_FALSE(Settings.SplitFiles) << "the reload applies the CUE rule";
  EXPECT_EQ(Settings.LengthSecond, 12) << "no key, so the reload leaves it";
  EXPECT_EQ(AddressList, (TStringArray{"a:80", ""})) << "empty slots are not stored";
}

TEST_F(SettingsFileTest, AddAddressFailsLikeSaveSettings) {
  ProgramFolder = home / "missing";
  Settings.MaxRecents = 5;
  EXPECT_THROW(AddAddressToRecents("a:80", {}), IniWriteError);
}

}  // namespace
