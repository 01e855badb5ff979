// ID3v1 and ID3v2 tags: layouts, the genre list, the rewrite of a song file
// through its temporary file, and the tagging of a finished song.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "text/Clock.h"
#include "tags/ID3v1Tag.h"
#include "tags/ID3v2Tag.h"
#include "tags/SongTagging.h"
#include "TempDir.h"

namespace {

using namespace std::string_literals;

std::string Golden(const std::string& name) {
  return ReadTestFile(std::string(AWB_TEST_DATA) + "/golden/" + name);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// 300 bytes that stand for a song's audio.
std::string AudioFixture() {
  std::string audio;
  for (int i = 0; i < 300; ++i) audio.push_back(static_cast<char>((i * 7 + 3) % 256));
  return audio;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// The frames of a tag as identifier -> (encoding byte, content).
std::map<std::string, std::pair<int, std::string>> Frames(const std::string& tag) {
  std::map<std::string, std::pair<int, std::string>> frames;
  size_t pos = 10;
  while (pos + 10 <= tag.size()) {
    std::string id = tag.substr(pos, 4);
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(tag[pos + 4 + i]);
    frames[id] = {static_cast<unsigned char>(tag[pos + 10]), tag.substr(pos + 11, size - 1)};
    pos += 10 + size;
  }
  return frames;
}

TID3v1Tag TagWithTitle(const char* title) {
  TID3v1Tag tag = EmptyID3v1Tag();
  std::memcpy(tag.Title, title, std::strlen(title));
  return tag;
}

std::string TagBytes(const TID3v1Tag& tag) {
  return std::string(reinterpret_cast<const char*>(&tag), sizeof tag);
}

TEST(GenreList, HoldsTheStandardEntriesWithClubHouseSpelledWithASpace) {
  ASSERT_EQ(GenreList.size(), 148u);
  EXPECT_EQ(GenreList[0], "Blues");
  EXPECT_EQ(GenreList[17], "Rock");
  EXPECT_EQ(GenreList[79], "Hard Rock");
  EXPECT_EQ(GenreList[80], "Folk");
  EXPECT_EQ(GenreList[112], "Club");
  EXPECT_EQ(GenreList[128], "Club House");
  EXPECT_EQ(GenreList[147], "Synthpop");
}

TEST(GenreNumber, MatchesAWholeNameOrANameAndASpaceAtTheStart) {
  const std::pair<const char*, int> cases[] = {
      {"Rock & Roll", 17},  // "Rock " begins it, and Rock comes first
      {"Club House", 112},  // "Club " comes before entry 128
      {"Jazz", 8},
      {"jazz", 0},
      {"JAZZ", 0},
      {"Dance", 3},
      {"Dance Hits of the 90s", 3},
      {"Dancehall", 0},
      {"Synthpop", 147},
      {"Top 40", 60},
      {"Top 40 Hits", 60},
      {"Hard Rock", 79},
      {"", 0},
      {" Rock", 0},
      {"Post-Rock", 0},
  };
  for (const auto& [genre, number] : cases) EXPECT_EQ(GenreNumber(genre), number) << genre;
}

TEST(ID3v1Tag, FieldsHoldLatin1CutAfterConversion) {
  TID3v1Tag tag = EmptyID3v1Tag();
  EXPECT_EQ(TagBytes(tag), "TAG" + std::string(125, '\0'));
  SetID3v1Field(tag.Title, 29, "Hoppípolla");
  EXPECT_EQ(std::string(tag.Title, 30), "Hopp\xEDpolla" + std::string(20, '\0'));
  SetID3v1Field(tag.Artist, 29, "Кино");
  EXPECT_EQ(std::string(tag.Artist, 30), "????" + std::string(26, '\0'));
  // 40 "é" are 80 UTF-8 bytes but 40 Latin-1 bytes, of which 29 fit.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "é";
  SetID3v1Field(tag.Album, 29, many);
  EXPECT_EQ(std::string(tag.Album, 30), std::string(29, '\xE9') + '\0');
}

TEST(WriteID3v1Tag, AppendsOnlyToFilesLongerThanTheTag) {
  TempDir dir;
  const TID3v1Tag tag = TagWithTitle("Song");
  for (size_t size : {0u, 1u, 128u}) {
    const std::string path = dir / ("small" + std::to_string(size));
    WriteTestFile(path, std::string(size, 'a'));
    EXPECT_EQ(WriteID3v1Tag(path, tag), 0) << size;
    EXPECT_EQ(ReadTestFile(path), std::string(size, 'a')) << size;
  }
  const std::string path = dir / "song.mp3";
  WriteTestFile(path, std::string(129, 'a'));
  EXPECT_EQ(WriteID3v1Tag(path, tag), 0);
  EXPECT_EQ(ReadTestFile(path), std::string(129, 'a') + TagBytes(tag));
}

TEST(WriteID3v1Tag, OverwritesTheTagAtTheEnd) {
  TempDir dir;
  const std::string path = dir / "song.mp3";
  WriteTestFile(path, AudioFixture());
  ASSERT_EQ(WriteID3v1Tag(path, TagWithTitle("First")), 0);
  ASSERT_EQ(WriteID3v1Tag(path, TagWithTitle("Second")), 0);
  EXPECT_EQ(ReadTestFile(path), AudioFixture() + TagBytes(TagWithTitle("Second")));
}

TEST(WriteID3v1Tag, MissingFileIsNoFailureButAnUnwritableOneIs) {
  TempDir dir;
  EXPECT_EQ(WriteID3v1Tag(dir / "missing.mp3", TagWithTitle("x")), 0);
  EXPECT_FALSE(Exists(dir / "missing.mp3"));
  // A folder in the song's place cannot be opened for writing.
  std::filesystem::create_directory(dir / "folder.mp3");
  EXPECT_EQ(WriteID3v1Tag(dir / "folder.mp3", TagWithTitle("x")), EISDIR);
  // Nor is a link in its place followed.
  WriteTestFile(dir / "target.mp3", AudioFixture());
  ASSERT_EQ(symlink((dir / "target.mp3").c_str(), (dir / "link.mp3").c_str()), 0);
  EXPECT_EQ(WriteID3v1Tag(dir / "link.mp3", TagWithTitle("x")), ELOOP);
  EXPECT_EQ(ReadTestFile(dir / "target.mp3"), AudioFixture());
}

TEST(ID3v2Build, OneLetterTitleGivesTheSmallestTag) {
  TID3v2 tag;
  tag.SetTitle("A");
  EXPECT_EQ(tag.Build(), "ID3"s + Bytes({3, 0, 0, 0, 0, 0, 12}) + "TIT2" + Bytes({0, 0, 0, 2, 0, 0, 0}) +
                             "A");
}

TEST(ID3v2Build, FramesComeInSlotOrderAndEmptyOnesAreLeftOut) {
  TID3v2 tag;
  tag.SetLink("http://x/");
  tag.SetComment("c");
  tag.SetGenre("Pop");
  tag.SetYear("2008");
  tag.SetAlbum("Radio");
  tag.SetArtist("B");
  tag.SetTitle("  T \t");
  const std::string bytes = tag.Build();
  std::string order;
  for (size_t pos = 10; pos < bytes.size();) {
    order += bytes.substr(pos, 4) + " ";
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(bytes[pos + 4 + i]);
    pos += 10 + size;
  }
  EXPECT_EQ(order, "TIT2 TPE1 TALB TYER TCON COMM WXXX ");
  auto frames = Frames(bytes);
  EXPECT_EQ(frames["TIT2"].second, "T");  // trimmed
  EXPECT_EQ(frames["COMM"].second, "eng\0c"s);
  EXPECT_EQ(frames["WXXX"].second, "\0http://x/"s);
}

TEST(ID3v2Build, TrackFrameOnlyForANonZeroTrack) {
  TID3v2 tag;
  tag.SetTitle("A");
  EXPECT_EQ(Frames(tag.Build()).count("TRCK"), 0u);
  tag.SetTrack(5);
  EXPECT_EQ(Frames(tag.Build())["TRCK"], std::make_pair(0, "5"s));
  tag.SetTrack(255);
  EXPECT_EQ(Frames(tag.Build())["TRCK"].second, "255");
}

TEST(ID3v2Build, SizeIsSyncsafe) {
  TID3v2 tag;
  tag.SetTitle(std::string(189, 'x'));  // one frame of 10 + 1 + 189 = 200 bytes
  const std::string bytes = tag.Build();
  ASSERT_EQ(bytes.size(), 210u);
  EXPECT_EQ(bytes.substr(6, 4), Bytes({0, 0, 1, 72}));
  EXPECT_EQ(SyncsafeBytes(0x0FFFFFFF), Bytes({0x7F, 0x7F, 0x7F, 0x7F}));
  const unsigned char encoded[4] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(DecodeSyncsafe(encoded), (1u << 21) | (2u << 14) | (3u << 7) | 4u);
}

TEST(ID3v2Build, TextsOutsideLatin1AreWrittenAsUtf16) {
  TID3v2 tag;
  tag.SetTitle("Hoppípolla");
  tag.SetArtist("Кино");
  tag.SetComment("Ripped with Airwavebottler");
  auto frames = Frames(tag.Build());
  EXPECT_EQ(frames["TIT2"], std::make_pair(0, "Hopp\xEDpolla"s));
  EXPECT_EQ(frames["TPE1"], std::make_pair(1, "\xFF\xFE\x1A\x04\x38\x04\x3D\x04\x3E\x04"s));
  EXPECT_EQ(frames["COMM"], std::make_pair(0, "eng\0Ripped with Airwavebottler"s));
  tag.SetComment("Комментарий");
  EXPECT_EQ(Frames(tag.Build())["COMM"].second.substr(0, 9), "eng\xFF\xFE\0\0\xFF\xFE"s);
}

class WriteToFile : public ::testing::Test {
 protected:
  void SetUp() override {
    tag_.SetTitle("Song");
    tag_.SetArtist("Artist");
    path_ = dir_ / "song.mp3";
  }
  TempDir dir_;
  TID3v2 tag_;
  std::string path_;
};

TEST_F(WriteToFile, PutsTheTagBeforeTheAudioAndKeepsTheID3v1TagAtTheEnd) {
  const std::string v1 = TagBytes(TagWithTitle("End"));
  WriteTestFile(path_, AudioFixture() + v1);
  ASSERT_TRUE(tag_.WriteToFile(path_));
  EXPECT_EQ(ReadTestFile(path_), tag_.Build() + AudioFixture() + v1);
  EXPECT_FALSE(Exists(path_ + "~"));
}

TEST_F(WriteToFile, RewritingATaggedFileLeavesOneTag) {
  WriteTestFile(path_, AudioFixture());
  TID3v2 first;
  first.SetTitle(std::string(500, 'f'));
  ASSERT_TRUE(first.WriteToFile(path_));
  ASSERT_TRUE(tag_.WriteToFile(path_));
  EXPECT_EQ(ReadTestFile(path_), tag_.Build() + AudioFixture());
}

TEST_F(WriteToFile, OldTagEndsAfterItsFooterWhenTheFlagSaysSo) {
  const std::string old = "ID3"s + Bytes({4, 0, 0x10, 0, 0, 0, 5}) + "12345" + "3DI" +
                          Bytes({4, 0, 0x10, 0, 0, 0, 5});
  WriteTestFile(path_, old + AudioFixture());
  ASSERT_TRUE(tag_.WriteToFile(path_));
  EXPECT_EQ(ReadTestFile(path_), tag_.Build() + AudioFixture());
}

TEST_F(WriteToFile, OldTagLongerThanTheFileIsNotSkipped) {
  // The header claims 1000 bytes; the file holds far fewer.
  const std::string broken = "ID3"s + Bytes({3, 0, 0, 0, 0, 7, 104}) + AudioFixture();
  WriteTestFile(path_, broken);
  ASSERT_TRUE(tag_.WriteToFile(path_));
  EXPECT_EQ(ReadTestFile(path_), tag_.Build() + broken);
}

TEST_F(WriteToFile, ReadOnlySongIsTaggedAndBecomesWritable) {
  WriteTestFile(path_, AudioFixture());
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  ASSERT_TRUE(tag_.WriteToFile(path_));
  EXPECT_EQ(ReadTestFile(path_), tag_.Build() + AudioFixture());
  struct stat info;
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_TRUE(info.st_mode & S_IWUSR);
}

TEST_F(WriteToFile, ShortOrMissingFileIsLeftUntouched) {
  for (size_t size : {0u, 9u}) {
    WriteTestFile(path_, std::string(size, 'a'));
    EXPECT_FALSE(tag_.WriteToFile(path_)) << size;
    EXPECT_EQ(ReadTestFile(path_), std::string(size, 'a'));
  }
  EXPECT_FALSE(tag_.WriteToFile(dir_ / "missing.mp3"));
  EXPECT_FALSE(Exists(dir_ / "missing.mp3"));
  EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{"song.mp3"});
}

TEST_F(WriteToFile, StaleTemporaryFileIsReplacedAndRemoved) {
  WriteTestFile(path_, AudioFixture());
  WriteTestFile(path_ + "~", "left over from an earlier run");
  ASSERT_TRUE(tag_.WriteToFile(path_));
  EXPECT_EQ(ReadTestFile(path_), tag_.Build() + AudioFixture());
  EXPECT_FALSE(Exists(path_ + "~"));
}

TEST_F(WriteToFile, TemporaryFileThatCannotBeMadeLeavesTheSong) {
  WriteTestFile(path_, AudioFixture());
  std::filesystem::create_directory(path_ + "~");
  EXPECT_FALSE(tag_.WriteToFile(path_));
  EXPECT_EQ(ReadTestFile(path_), AudioFixture());
}

TEST_F(WriteToFile, LinksAreNotFollowed) {
  TempDir outside;
  WriteTestFile(outside / "precious", "precious");
  WriteTestFile(path_, AudioFixture());
  // A link in the temporary file's place: the tag is not written through it.
  ASSERT_EQ(symlink((outside / "precious").c_str(), (path_ + "~").c_str()), 0);
  EXPECT_FALSE(tag_.WriteToFile(path_));
  EXPECT_EQ(ReadTestFile(outside / "precious"), "precious");
  EXPECT_EQ(ReadTestFile(path_), AudioFixture());
  // A link in the song's place is no song to tag.
  std::filesystem::remove(path_ + "~");
  ASSERT_EQ(symlink((outside / "precious").c_str(), (dir_ / "link.mp3").c_str()), 0);
  EXPECT_FALSE(tag_.WriteToFile(dir_ / "link.mp3"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.mp3"));
  EXPECT_EQ(ReadTestFile(outside / "precious"), "precious");
}

// A file size limit makes the copy fail half way, as a full disk would.
TEST_F(WriteToFile, FailedCopyRemovesTheTemporaryFileAndLeavesTheSong) {
  const std::string audio(64 * 1024, 'a');
  WriteTestFile(path_, audio);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  limit.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool written = tag_.WriteToFile(path_);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadTestFile(path_), audio);
  EXPECT_FALSE(Exists(path_ + "~"));
}

class TagFinishedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockForTesting([] { return MakeDateTime(2008, 3, 1, 18, 5, 9); });
  }
  void TearDown() override { SetClockForTesting({}); }

  FinishedSong Song(const std::string& fileName) const {
    return {dir_ / fileName, fileName, "mp3", streamName_, genre_, trackNumber_};
  }
  // Tags a copy of the audio fixture saved under `fileName`; its bytes after.
  std::string Tag(const std::string& fileName) {
    WriteTestFile(dir_ / fileName, AudioFixture());
    EXPECT_EQ(TagFinishedFile(Song(fileName)), std::nullopt);
    return ReadTestFile(dir_ / fileName);
  }
  static std::string V1Field(const std::string& file, size_t offset, size_t size) {
    std::string field = file.substr(file.size() - 128 + offset, size);
    return field.substr(0, field.find('\0'));
  }
  static std::string V2(const std::string& file) {
    const unsigned char* header = reinterpret_cast<const unsigned char*>(file.data());
    return file.substr(0, 10 + DecodeSyncsafe(header + 6));
  }

  TempDir dir_;
  std::string streamName_;
  std::string genre_;
  int32_t trackNumber_ = 0;
};

TEST_F(TagFinishedFileTest, AsciiSongMatchesTheGoldenFile) {
  streamName_ = "Radio Sonne";
  genre_ = "Rock & Roll Classics";
  trackNumber_ = 261;
  EXPECT_EQ(Tag("AC_DC -  Thunder [Airwavebottler].mp3"), Golden("tagged_ascii.bin"));
}

TEST_F(TagFinishedFileTest, UnicodeSongMatchesTheGoldenFile) {
  streamName_ = "Радио Рок";
  genre_ = "Post-Rock";
  trackNumber_ = 12;
  EXPECT_EQ(Tag("Sigur Rós - Hoppípolla [Airwavebottler].mp3"), Golden("tagged_unicode.bin"));
}

TEST_F(TagFinishedFileTest, ArtistAndSongComeFromTheFileName) {
  streamName_ = "Radio";
  genre_ = "Pop";
  struct Case {
    const char* fileName;
    const char* artist;
    const char* song;
  } cases[] = {
      {"Station Jingle [Airwavebottler].mp3", "", "Station Jingle"},
      {"A - B - C [Airwavebottler].mp3", "A", "B - C"},
      {" [Airwavebottler].mp3", "", ""},
      {"2008-03-01 18-05-09 - Radio.mp3", "2008-03-01 18-05-09", "Radio.mp3"},
      {"(2) Artist - Song [Airwavebottler].mp3", "(2) Artist", "Song"},
  };
  for (const Case& c : cases) {
    const std::string file = Tag(c.fileName);
    EXPECT_EQ(V1Field(file, 33, 30), c.artist) << c.fileName;
    EXPECT_EQ(V1Field(file, 3, 30), c.song) << c.fileName;
    auto frames = Frames(V2(file));
    EXPECT_EQ(frames["TPE1"].second, c.artist) << c.fileName;
    EXPECT_EQ(frames["TIT2"].second, c.song) << c.fileName;
  }
}

TEST_F(TagFinishedFileTest, ID3v1CutsWhileID3v2KeepsTheWholeTexts) {
  const std::string station(40, 's');
  streamName_ = station;
  const std::string artist(35, 'a'), song(33, 'b');
  const std::string file = Tag(artist + " - " + song + " [Airwavebottler].mp3");
  EXPECT_EQ(V1Field(file, 3, 30), std::string(29, 'b'));
  EXPECT_EQ(V1Field(file, 33, 30), std::string(29, 'a'));
  EXPECT_EQ(V1Field(file, 63, 30), std::string(30, 's'));
  EXPECT_EQ(V1Field(file, 93, 4), "2008");
  auto frames = Frames(V2(file));
  EXPECT_EQ(frames["TIT2"].second, song);
  EXPECT_EQ(frames["TPE1"].second, artist);
  EXPECT_EQ(frames["TALB"].second, station);
}

TEST_F(TagFinishedFileTest, FailsOnlyWhenTheID3v1TagCannotBeWritten) {
  // No ID3v2 tag (its temporary file cannot be made), but the ID3v1 tag is there.
  const std::string name = "A - B [Airwavebottler].mp3";
  std::filesystem::create_directory(dir_ / (name + "~"));
  const std::string file = Tag(name);
  EXPECT_EQ(file.substr(0, 300), AudioFixture());
  EXPECT_EQ(file.substr(300, 3), "TAG");

  std::filesystem::create_directory(dir_ / "folder.mp3");
  EXPECT_EQ(TagFinishedFile(Song("folder.mp3")),
            "Cannot write the ID3v1 tag to \"" + dir_ / "folder.mp3" + "\". Is a directory");
}

}  // namespace
