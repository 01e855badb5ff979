#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/IniFile.h"
#include "config/Lang.h"
#include "config/LanguageFile.h"
#include "RecordingHarness.h"
#include "config/Settings.h"
#include "config/SettingsReport.h"
#include "TempDir.h"
#include "text/TextUtil.h"
#include "config/Version.h"

namespace fs = std::filesystem;

namespace {

// Records what a language section sets, keyed "Caption:StartBtn", "Hint:AboutBtn",
// "Title", "Tree:0"; it can be told to fail at one caption.
class FakeWindow : public LanguageWindow {
 public:
  std::map<std::string, std::string> texts;
  std::string failAt;

  void SetCaption(std::string_view control, const std::string& text) override {
    if (control == failAt) throw std::runtime_error("no such control");
    texts["Caption:" + std::string(control)] = text;
  }
  void SetHint(std::string_view control, const std::string& text) override {
    texts["Hint:" + std::string(control)] = text;
  }
  void SetTitle(const std::string& text) override { texts["Title"] = text; }
  void SetTreeItem(int index, const std::string& text) override { texts["Tree:" + std::to_string(index)] = text; }
};

const std::string kError = "Language file error!\r\n\r\nLanguage file is not loaded!";

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFrontEnd(&frontEnd);
    Lang = TLang{};
    LanguageError = false;
    fs::create_directories(home / "System/Languages");
    ProgramFolder = home.Path();
  }
  void TearDown() override { Lang = TLang{}; }

  void WriteLanguage(const std::string& fileName, const std::string& lfText) {
    WriteTestFile(home / ("System/Languages/" + fileName), ReplaceAll(lfText, "\n", "\r\n"));
  }

  TestFrontEnd frontEnd;
  TempDir home;
  FakeWindow window;
};

TEST_F(LanguageTest, MissingKeysTakeTheirDefaults) {
  Lang.Buffering = "from before";
  Lang.WindowCloseHint = "own text";
  WriteLanguage("Test.lng", "[Messages]\nRefresh=Reload\nDisconnected=  Off  \n");
  LoadLanguage("Test.lng", "Messages", &window);
  EXPECT_FALSE(LanguageError);
  EXPECT_EQ(Lang.Refresh.Get(), "Reload");
  EXPECT_EQ(Lang.Disconnected.Get(), "Off");
  EXPECT_EQ(Lang.Connecting.Get(), "Connecting.");
  EXPECT_EQ(Lang.NoSettings.Get(), "Please fill the settings!");
  EXPECT_EQ(Lang.Buffering.Get(), "") << "an empty default blanks the text";
  EXPECT_EQ(Lang.WindowCloseHint.Get(), "own text") << "no key fills it";
  EXPECT_EQ(window.texts["Caption:StreamTypeLabel"], "Unknown");
  EXPECT_TRUE(frontEnd.messageBoxes.empty());
}

TEST_F(LanguageTest, SectionNotThereChangesNothing) {
  WriteLanguage("HeaderOnly.lng", "[Messages]\n\n[Main form]\nInfoBtn=i\n");
  WriteLanguage("Other.lng", "[Main form]\nInfoBtn=i\n");
  struct Case {
    const char* what;
    const char* fileName;
  } cases[] = {
      {"only the header", "HeaderOnly.lng"},
      {"no such section", "Other.lng"},
      {"no such file", "Missing.lng"},
  };
  for (const Case& c : cases) {
    frontEnd.messageBoxes.clear();
    Lang.Connecting = "unchanged";
    LoadLanguage(c.fileName, "Messages", &window);
    EXPECT_TRUE(LanguageError) << c.what;
    EXPECT_EQ(frontEnd.messageBoxes, std::vector<std::string>{kError}) << c.what;
    EXPECT_EQ(Lang.Connecting.Get(), "unchanged") << c.what << ": not even the defaults";
    EXPECT_TRUE(window.texts.empty()) << c.what;
  }
  // Each failed load shows the message again; a good one clears the flag.
  LoadLanguage("Other.lng", "Messages", &window);
  EXPECT_EQ(frontEnd.messageBoxes.size(), 2u);
  LoadLanguage("Other.lng", "Main form", &window);
  EXPECT_FALSE(LanguageError);
}

TEST_F(LanguageTest, MainFormCaptionsTheWindowAndTheConsole) {
  WriteLanguage("Test.lng", "[Main form]\nConsoleMSG=Hello\nBottleBtn=Go\nAboutAirwavebottlerHint=About\nHide=Away\n");
  LoadLanguage("Test.lng", "Main form", &window);
  ASSERT_FALSE(frontEnd.console.empty());
  EXPECT_EQ(frontEnd.console.back(), "Hello " + ProgramVersion());
  EXPECT_EQ(window.texts["Caption:StartBtn"], "Go");
  EXPECT_EQ(window.texts["Hint:AboutBtn"], "About");
  EXPECT_EQ(window.texts["Caption:Hide1"], "Away");
  EXPECT_EQ(window.texts["Caption:StopBtn"], "Stop") << "default";
  EXPECT_EQ(window.texts["Hint:CloseBtn"], "Exit") << "default";
}

TEST_F(LanguageTest, SettingsCaptionsTheDialog) {
  WriteLanguage("Test.lng",
                "[Main form]\nAddressLbl=Adresse:\n"
                "[Settings]\nCaption=\"  Optionen  \"\nMainSettings=Allgemein\nFilesAndFolders=Dateien\n"
                "BrowseBtn=Suchen\n");
  window.texts["Caption:SavePathLbl"] = "built-in";
  LoadLanguage("Test.lng", "Settings", &window);
  EXPECT_EQ(window.texts["Title"], "Optionen") << "trimmed inside the quotes too";
  EXPECT_EQ(window.texts["Tree:0"], "Allgemein");
  EXPECT_EQ(window.texts["Caption:MainSettingsGB"], "Allgemein");
  EXPECT_EQ(window.texts["Tree:2"], "Dateien");
  EXPECT_EQ(window.texts["Caption:FileSettingsGB"], "Dateien");
  EXPECT_EQ(window.texts["Tree:1"], "") << "missing key, empty default";
  EXPECT_EQ(window.texts["Caption:SavePathLbl"], "") << "a missing key blanks its control";
  EXPECT_EQ(window.texts["Caption:BrowseBtn"], "Suchen");
  EXPECT_EQ(window.texts["Caption:SaveBtn"], "Save");
  EXPECT_EQ(window.texts["Caption:RadioAddressLbl"], "Adresse:") << "read from the main window's section";
  EXPECT_EQ(window.texts["Caption:ReconnectCB"], "Reconnect after a dropped connection")
      << "a file older than the option leaves it labelled";
  EXPECT_EQ(window.texts["Caption:NotifyEndCB"], "Notify when a recording ends by itself");
}

TEST_F(LanguageTest, ApplyingStopsSilentlyAtAFailure) {
  WriteLanguage("Test.lng", "[Main form]\nInfoBtn=I\nStopBtn=S\nRipListBtn=R\n[Settings]\nSaveBtn=Keep\n");
  window.failAt = "StopBtn";
  LoadLanguage("Test.lng", "Main form", &window);
  EXPECT_EQ(window.texts["Caption:InfoBtn"], "I");
  EXPECT_EQ(window.texts.count("Caption:RipListBtn"), 0u) << "nothing after the failure";

  // Without a window the texts for it cannot be applied: console and Lang
  // texts before them stay, and nothing is reported.
  frontEnd.console.clear();
  LoadLanguage("Test.lng", "Main form");
  EXPECT_EQ(frontEnd.console.back(), "Welcome to Airwavebottler " + ProgramVersion());
  LoadLanguage("Test.lng", "Settings");
  EXPECT_FALSE(LanguageError);
  EXPECT_TRUE(frontEnd.messageBoxes.empty());
}

// The station search pane's section is newer than most language files:
// without it the pane takes its English texts, and nobody is told.
TEST_F(LanguageTest, ASectionOfItsOwnFallsBackToItsDefaults) {
  WriteLanguage("Old.lng", "[Main form]\nInfoBtn=i\n");
  WriteLanguage("New.lng", "[Radio Browser]\nSearchBtn=Find\nCloseHint=Away\n");
  LanguageError = true;  // left by the main window's own load
  for (const char* fileName : {"Old.lng", "Missing.lng"}) {
    window.texts.clear();
    LoadLanguageOrDefaults(fileName, kRadioBrowserSection, &window);
    EXPECT_EQ(window.texts["Caption:SearchBtn"], "Search") << fileName;
    EXPECT_EQ(window.texts["Hint:CloseBtn"], "Close") << fileName;
    EXPECT_EQ(window.texts["Caption:AddressColumn"], "Address") << fileName;
  }
  LoadLanguageOrDefaults("New.lng", kRadioBrowserSection, &window);
  EXPECT_EQ(window.texts["Caption:SearchBtn"], "Find");
  EXPECT_EQ(window.texts["Hint:CloseBtn"], "Away");
  EXPECT_EQ(window.texts["Caption:NextBtn"], "Next >");
  EXPECT_TRUE(LanguageError) << "left alone";
  EXPECT_TRUE(frontEnd.messageBoxes.empty());
}

TEST_F(LanguageTest, UnknownSectionNameReadsNothing) {
  WriteLanguage("Test.lng", "[messages]\nConnecting=x\n");
  LoadLanguage("Test.lng", "messages", &window);
  EXPECT_FALSE(LanguageError) << "the file's names ignore case";
  EXPECT_EQ(Lang.Connecting.Get(), "") << "but the section is chosen by its exact name";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines = Explode("\r\n", text);
  EXPECT_EQ(lines.back(), "") << "every name ends with CR LF";
  lines.pop_back();
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(LanguageTest, ListLanguages) {
  EXPECT_EQ(ListLanguages(), "") << "an empty folder";
  for (const char* name : {"English.lng", "Deutsch.lng", "Brazilian.Portuguese.lng", "notes.txt", "old.lng.bak"})
    WriteTestFile(home / "System/Languages/" + name, "[Messages]\r\n");
  fs::create_directory(home / "System/Languages/Folder.lng");
  EXPECT_EQ(Lines(ListLanguages()), (std::vector<std::string>{"Brazilian", "Deutsch", "English", "Folder"}));
  EXPECT_EQ(LanguagesReport(), "Brazilian\nDeutsch\nEnglish\nFolder\n");

  ProgramFolder = home / "nothing";
  EXPECT_EQ(ListLanguages(), "") << "no language folder";
}

// The languages shipped with the program must fill every key of their
// sections, so that no caption and no console line is ever empty.
class ShippedLanguage : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedLanguage, SetsEveryKey) {
  const std::string folder = std::string(AWB_SOURCE_DIR) + "/data";
  const std::string fileName = std::string(GetParam()) + ".lng";
  const std::string bytes = ReadTestFile(folder + "/System/Languages/" + fileName);
  EXPECT_TRUE(IsValidUtf8(bytes));
  EXPECT_EQ(ReplaceAll(bytes, "\r\n", "").find('\n'), std::string::npos) << "CR LF line ends";

  const IniFile ini = IniFile::Parse(bytes);
  for (std::string_view section : {kMainFormSection, kMessagesSection, kSettingsSection, kRadioBrowserSection}) {
    ASSERT_FALSE(LanguageKeys(section).empty());
    for (const LanguageKey& entry : LanguageKeys(section)) {
      std::string_view from = entry.fromSection.empty() ? section : entry.fromSection;
      std::optional<std::string> text = ini.Read(from, entry.key);
      EXPECT_TRUE(text && !text->empty()) << fileName << " [" << from << "] " << entry.key;
    }
  }

  TestFrontEnd frontEnd;
  InstallFrontEnd(&frontEnd);
  Lang = TLang{};
  ProgramFolder = folder;
  LoadLanguage(fileName, "Messages");
  EXPECT_FALSE(LanguageError);
  for (const LanguageKey& entry : LanguageKeys(kMessagesSection)) {
    if (!entry.field) continue;
    EXPECT_FALSE((Lang.*entry.field).Empty()) << fileName << " " << entry.key;
  }
  Lang = TLang{};
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguage, ::testing::Values("English", "Deutsch"));

TEST(ShippedLanguages, GermanIsATranslation) {
  const std::string folder = std::string(AWB_SOURCE_DIR) + "/data/System/Languages/";
  const IniFile english = IniFile::Parse(ReadTestFile(folder + "English.lng"));
  const IniFile german = IniFile::Parse(ReadTestFile(folder + "Deutsch.lng"));
  for (const char* key : {"Connecting", "Disconnected", "FileSaveError", "NoSettings"})
    EXPECT_NE(english.Read("Messages", key), german.Read("Messages", key)) << key;
  for (const char* key : {"SearchBtn", "RecordBtn", "UseBtn"})
    EXPECT_NE(english.Read("Radio Browser", key), german.Read("Radio Browser", key)) << key;
}

}  // namespace
