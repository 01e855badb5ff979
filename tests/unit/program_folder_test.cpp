#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "config/ProgramFolder.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// The files of a language folder, by name.
std::set<std::string> ListedLanguages(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// An executable's folder as the build or an install lays it out.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "bin/System/Languages");
    WriteTestFile(root / "bin/System/Languages/English.lng", "[Messages]\r\n");
    WriteTestFile(root / "bin/System/License.txt", "license");
    WriteTestFile(root / "bin/Changelog.txt", "changes");
    WriteTestFile(root / "file", "not a folder");
    sources.executableFolder = root / "bin";
    sources.userHome = root / "home";
  }

  TempDir root;
  ProgramFolderSources sources;
};

TEST_F(ProgramFolderTest, RunsInPlaceBesideTheExecutable) {
  sources.executableFolder += "/";
  EXPECT_EQ(ChooseProgramFolder(sources), root / "bin");
  EXPECT_FALSE(fs::exists(root / "home")) << "no per-user folder is made";
}

TEST_F(ProgramFolderTest, NamedFolderWinsAndIsFilled) {
  sources.homeVariable = root / "fromEnv";
  EXPECT_EQ(ChooseProgramFolder(sources), root / "fromEnv");
  EXPECT_EQ(ReadTestFile(root / "fromEnv/System/Languages/English.lng"), "[Messages]\r\n");
  EXPECT_EQ(ReadTestFile(root / "fromEnv/Changelog.txt"), "changes");

  sources.homeOption = root / "fromOption/";
  EXPECT_EQ(ChooseProgramFolder(sources), root / "fromOption") << "--home before the environment";

  // A folder that has its System/ already is taken as it is.
  fs::create_directories(root / "own/System");
  sources.homeOption = root / "own";
  EXPECT_EQ(ChooseProgramFolder(sources), root / "own");
  EXPECT_FALSE(fs::exists(root / "own/System/License.txt"));
}

// Root may write anywhere, so the folder that cannot be written is one
// below a file.
TEST_F(ProgramFolderTest, UnwritableFolderFallsBackToAPerUserCopy) {
  sources.homeOption = root / "file/home";
  sources.xdgDataHome = root / "data";
  const std::string perUser = root / "data/airwavebottler";
  EXPECT_EQ(ChooseProgramFolder(sources), perUser);
  EXPECT_EQ(ReadTestFile(perUser + "/System/License.txt"), "license");
  EXPECT_EQ(ReadTestFile(perUser + "/Changelog.txt"), "changes");

  // Later starts keep the user's files and pick up new ones.
  WriteTestFile(perUser + "/System/settings.ini", "mine");
  WriteTestFile(perUser + "/System/License.txt", "edited");
  WriteTestFile(root / "bin/System/Languages/Deutsch.lng", "[Messages]\r\n");
  EXPECT_EQ(ChooseProgramFolder(sources), perUser);
  EXPECT_EQ(ReadTestFile(perUser + "/System/settings.ini"), "mine");
  EXPECT_EQ(ReadTestFile(perUser + "/System/License.txt"), "edited");
  EXPECT_TRUE(fs::exists(perUser + "/System/Languages/Deutsch.lng"));

  // Without an absolute XDG_DATA_HOME the folder is below the home folder.
  sources.xdgDataHome = "relative/data";
  EXPECT_EQ(ChooseProgramFolder(sources), root / "home/.local/share/airwavebottler");
}

// A new release's translations reach the per-user copy of its language
// files; a file the user has edited stays theirs.
TEST_F(ProgramFolderTest, ShippedLanguagesReplaceTheCopiesTheUserHasNotEdited) {
  sources.homeOption = root / "file/home";
  sources.xdgDataHome = root / "data";
  const std::string languages = root / "data/airwavebottler/System/Languages";
  WriteTestFile(root / "bin/System/Languages/Deutsch.lng", "[Messages]\r\nDisconnected=Getrennt\r\n");
  ChooseProgramFolder(sources);
  WriteTestFile(languages + "/Deutsch.lng", "[Messages]\r\nDisconnected=Meins\r\n");

  // The next release.
  WriteTestFile(root / "bin/System/Languages/English.lng", "[Messages]\r\nNew=1\r\n");
  WriteTestFile(root / "bin/System/Languages/Deutsch.lng", "[Messages]\r\nNeu=1\r\n");
  ChooseProgramFolder(sources);
  EXPECT_EQ(ReadTestFile(languages + "/English.lng"), "[Messages]\r\nNew=1\r\n");
  EXPECT_EQ(ReadTestFile(languages + "/Deutsch.lng"), "[Messages]\r\nDisconnected=Meins\r\n");
  // Edited after it was refreshed: the one after leaves it too.
  WriteTestFile(languages + "/English.lng", "[Messages]\r\nNew=mine\r\n");
  WriteTestFile(root / "bin/System/Languages/English.lng", "[Messages]\r\nNewer=1\r\n");
  ChooseProgramFolder(sources);
  EXPECT_EQ(ReadTestFile(languages + "/English.lng"), "[Messages]\r\nNew=mine\r\n");

  // A folder filled before copies were noted keeps what differs from the
  // shipped files, since an edit cannot be told from an older release.
  fs::remove(root / "data/airwavebottler/.shipped-languages");
  WriteTestFile(languages + "/English.lng", "[Messages]\r\nOld=1\r\n");
  ChooseProgramFolder(sources);
  EXPECT_EQ(ReadTestFile(languages + "/English.lng"), "[Messages]\r\nOld=1\r\n");
  EXPECT_EQ(ListedLanguages(languages), (std::set<std::string>{"Deutsch.lng", "English.lng"}));
}

// An installed program: bin/ without a System/ folder, the read-only files
// under share/airwavebottler/.
TEST_F(ProgramFolderTest, InstalledLayoutFillsThePerUserFolderFromItsShareFolder) {
  const std::string installed = InstalledFilesFolder(root / "usr/bin");
  EXPECT_EQ(installed, root / "usr/share/airwavebottler");
  fs::create_directories(root / "usr/bin");
  fs::create_directories(installed + "/System/Languages");
  WriteTestFile(installed + "/System/Languages/English.lng", "[Main form]\r\n");
  WriteTestFile(installed + "/System/License.txt", "installed license");
  WriteTestFile(installed + "/Changelog.txt", "installed changes");
  sources.executableFolder = root / "usr/bin";
  EXPECT_EQ(ProgramFilesFolder(sources.executableFolder), installed);

  const std::string perUser = root / "home/.local/share/airwavebottler";
  EXPECT_EQ(ChooseProgramFolder(sources), perUser);
  EXPECT_EQ(ReadTestFile(perUser + "/System/Languages/English.lng"), "[Main form]\r\n");
  EXPECT_EQ(ReadTestFile(perUser + "/System/License.txt"), "installed license");
  EXPECT_EQ(ReadTestFile(perUser + "/Changelog.txt"), "installed changes");
  EXPECT_FALSE(fs::exists(root / "usr/bin/System")) << "nothing is written beside the executable";

  // A named folder is filled from the installed files too.
  sources.homeOption = root / "named";
  EXPECT_EQ(ChooseProgramFolder(sources), root / "named");
  EXPECT_EQ(ReadTestFile(root / "named/System/License.txt"), "installed license");

  // A System/ folder beside the executable comes first.
  EXPECT_EQ(ProgramFilesFolder(root / "bin"), root / "bin");
}

TEST(ExecutableFolder, IsTheFolderOfTheRunningProgram) {
  EXPECT_EQ(fs::path(ExecutableFolder()), fs::canonical(fs::path(AWB_BINARY_DIR) / "bin"));
}

}  // namespace
