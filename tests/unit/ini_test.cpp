#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "TempDir.h"
#include "config/IniFile.h"
#include "text/TextUtil.h"

namespace {

struct ReadCase {
  const char* what;
  std::string file;  // LF line ends; each case also runs with CR LF
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

TEST(IniRead, ProfileRules) {
  const ReadCase cases[] = {
      {"names ignore case", "[Main Settings]\nMax Recents=7\n", "main SETTINGS", "MAX recents", "7"},
      {"first key of a name counts", "[s]\nk=1\nK=2\n", "s", "k", "1"},
      {"first section of a name counts", "[s]\na=1\n[S]\na=2\nb=3\n", "s", "a", "1"},
      {"keys of a later duplicate section are not seen", "[s]\na=1\n[S]\nb=3\n", "s", "b", std::nullopt},
      {"blanks around key and value", "[s]\n  k \t=   v  w  \n", "s", "k", "v  w"},
      {"blanks inside the brackets", "[ s ]\nk=v\n", "s", "k", "v"},
      {"double quotes removed", "[s]\nk=\" v \"\n", "s", "k", " v "},
      {"single quotes removed", "[s]\nk='v'\n", "s", "k", "v"},
      {"mismatched quotes kept", "[s]\nk=\"v'\n", "s", "k", "\"v'"},
      {"one quote alone kept", "[s]\nk=\"\n", "s", "k", "\""},
      {"text after the first = is the value", "[s]\nk=a=b\n", "s", "k", "a=b"},
      {"empty value", "[s]\nk=\n", "s", "k", ""},
      {"line without = is no entry", "[s]\nk\n", "s", "k", std::nullopt},
      {"entry before any section belongs to none", "k=v\n[s]\n", "s", "k", std::nullopt},
      {"header without entries", "[empty]\n[s]\nk=v\n", "s", "k", "v"},
      {"missing section", "[s]\nk=v\n", "t", "k", std::nullopt},
      {"last line without line end", "[s]\nk=v", "s", "k", "v"},
      {"8-bit text passes untouched", "[s]\nk=Gr\xFC\xDF\xE9\n", "s", "k", "Gr\xFC\xDF\xE9"},
      {"byte-order mark before the first section", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
  };
  for (const ReadCase& c : cases) {
    for (const char* lineEnd : {"\n", "\r\n"}) {
      IniFile ini = IniFile::Parse(ReplaceAll(c.file, "\n", lineEnd));
      EXPECT_EQ(ini.Read(c.section, c.key), c.expected)
          << c.what << (lineEnd[0] == '\r' ? " (CR LF)" : " (LF)");
    }
  }
}

TEST(IniRead, ValuesAreCutTo2047Bytes) {
  const std::string ascii(3000, 'x');
  EXPECT_EQ(IniFile::Parse("[s]\nk=" + ascii).ReadString("s", "k", ""), ascii.substr(0, 2047));
  // The quotes go before the cut, so a quoted 2047-byte value is whole.
  const std::string exact(2047, 'y');
  EXPECT_EQ(IniFile::Parse("[s]\nk=\"" + exact + "\"").ReadString("s", "k", ""), exact);
  // UTF-8 is not split inside a character; 8-bit text is cut at the byte.
  std::string umlauts;
  for (int i = 0; i < 1100; ++i) umlauts += "\xC3\xA4";
  EXPECT_EQ(IniFile::Parse("[s]\nk=" + umlauts).ReadString("s", "k", "").size(), 2046u);
  const std::string latin1(3000, '\xE4');
  EXPECT_EQ(IniFile::Parse("[s]\nk=" + latin1).ReadString("s", "k", "").size(), 2047u);
}

TEST(IniRead, Integers) {
  struct Case {
    const char* text;
    int32_t expected;  // with the default 99
  } cases[] = {
      {"15", 15},          {"-3", -3},         {"+4", 4},          {"0x2", 2},
      {"0X1f", 31},        {"$10", 16},        {"$FFFFFFFF", -1},  {"0x", 99},
      {"$", 99},           {"0xg", 99},        {"0x123456789", 99}, {"true", 99},
      {"yes", 99},         {"", 99},           {"12abc", 99},      {"1.5", 99},
      {"2147483647", 2147483647}, {"2147483648", 99}, {"-2147483648", INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIniInteger(c.text, 99), c.expected) << "'" << c.text << "'";
    EXPECT_EQ(IniFile::Parse(std::string("[s]\nk=") + c.text).ReadInteger("s", "k", 99), c.expected)
        << "'" << c.text << "' from a file";
  }
  EXPECT_EQ(IniFile::Parse("[s]\nk=\"12\"").ReadInteger("s", "k", 0), 12) << "quoted number";
  EXPECT_EQ(IniFile().ReadInteger("s", "k", 7), 7) << "missing key";
}

TEST(IniRead, BooleansAreIntegers) {
  IniFile ini = IniFile::Parse("[s]\ntwo=2\nzero=0\nword=true\nhex=$1\n");
  EXPECT_TRUE(ini.ReadBool("s", "two", false));
  EXPECT_FALSE(ini.ReadBool("s", "zero", true));
  EXPECT_FALSE(ini.ReadBool("s", "word", false));
  EXPECT_TRUE(ini.ReadBool("s", "word", true));
  EXPECT_TRUE(ini.ReadBool("s", "hex", false));
  EXPECT_TRUE(ini.ReadBool("s", "missing", true));
}

TEST(IniRead, SectionHasEntries) {
  IniFile ini = IniFile::Parse("[only header]\n\n[Filled]\n; note\nk=v\n[Dup]\n[dup]\nk=v\n");
  EXPECT_FALSE(ini.SectionHasEntries("only header"));
  EXPECT_TRUE(ini.SectionHasEntries("filled"));
  EXPECT_FALSE(ini.SectionHasEntries("dup")) << "the first section of a name counts";
  EXPECT_FALSE(ini.SectionHasEntries("absent"));
}

TEST(IniWrite, ReplacesInPlaceAndAppendsAtSectionEnd) {
  const std::string original =
      "; kept as it is\n"
      "[s]\n"
      " Alpha = 1\n"
      "other line\n"
      "b=2\n"
      "\n"
      "[t]\n"
      "c=3\n";
  IniFile ini = IniFile::Parse(original);
  ini.WriteString("S", "ALPHA", "9");
  ini.WriteString("s", "new", "x");
  ini.WriteInteger("T", "c", -5);
  ini.WriteBool("u", "flag", true);
  ini.WriteBool("u", "off", false);
  EXPECT_EQ(ini.Text(),
            "; kept as it is\r\n"
            "[s]\r\n"
            "Alpha=9\r\n"
            "other line\r\n"
            "b=2\r\n"
            "new=x\r\n"
            "\r\n"
            "[t]\r\n"
            "c=-5\r\n"
            "[u]\r\n"
            "flag=1\r\n"
            "off=0\r\n");
}

TEST(IniWrite, EdgeCases) {
  IniFile empty;
  empty.WriteString("s", "k", "v");
  EXPECT_EQ(empty.Text(), "[s]\r\nk=v\r\n");

  IniFile duplicate = IniFile::Parse("[s]\nk=1\n[s]\nk=2\n");
  duplicate.WriteString("s", "k", "3");
  duplicate.WriteString("s", "n", "4");
  EXPECT_EQ(duplicate.Text(), "[s]\r\nk=3\r\nn=4\r\n[s]\r\nk=2\r\n");

  IniFile headerOnly = IniFile::Parse("[s]\r\n\r\n\r\n[t]");
  headerOnly.WriteString("s", "k", "v");
  EXPECT_EQ(headerOnly.Text(), "[s]\r\nk=v\r\n\r\n\r\n[t]\r\n");

  IniFile noFinalNewline = IniFile::Parse("[s]\nk=v");
  noFinalNewline.WriteString("t", "k", "\xE4\xF6");
  EXPECT_EQ(noFinalNewline.Text(), "[s]\r\nk=v\r\n[t]\r\nk=\xE4\xF6\r\n");
  EXPECT_EQ(IniFile::Parse(noFinalNewline.Text()).Read("t", "k"), "\xE4\xF6");
}

TEST(IniFileOnDisk, OnlyARegularFileIsReplaced) {
  TempDir dir;
  const std::string fifo = dir / "fifo.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  IniFile ini;
  ini.WriteString("s", "k", "v");
  EXPECT_THROW(SaveIniFile(fifo, ini), IniWriteError);
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "replaced";
  EXPECT_FALSE(std::filesystem::exists(fifo + ".tmp"));

  const std::string file = dir / "file.ini";
  SaveIniFile(file, ini);
  EXPECT_EQ(ReadTestFile(file), "[s]\r\nk=v\r\n");
  EXPECT_EQ(LoadIniFile(file).Read("s", "k"), "v");
  EXPECT_FALSE(LoadIniFile(dir.Path()).Read("s", "k")) << "a folder reads as an empty file";
}

}  // namespace
