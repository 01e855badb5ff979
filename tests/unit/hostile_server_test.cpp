// A station that puts line breaks, terminal escapes and other control
// characters into its name and titles: none of them may reach a document as
// a line break of its own, nor the console as a control character.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "IcyServer.h"
#include "RecordingHarness.h"
#include "TempDir.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "engine/StreamClient.h"
#include "net/TcpClient.h"
#include "text/TextUtil.h"

using station::IcyServer;
using station::IcyServerOptions;

namespace {

constexpr int kMetaint = 1000;

// Each title tries to add lines of its own to the CUE sheet, a PLS or an M3U
// list, and to retitle the terminal that shows the console.
const std::vector<std::string> kTitles = {
    "",
    "Evil\r\nFILE \"/etc/passwd\" WAVE\r\n  TRACK 99 AUDIO\r\nREM injected",
    "B\x1B]0;owned\x07 - Two\r\nFile1=http://evil/\r\n#EXTINF:1,x\r\n/etc/shadow\nTitle1=x",
    "",
    "C - Three\x1B[2J\x7F\xC2\x9B" "31m\x0B\x0C",
    "",
};

IcyServerOptions HostileStation() {
  IcyServerOptions options;
  // A header line cannot hold an LF, but a CR and escapes it can.
  options.headers = {"icy-name:Hostile\rFILE \"/etc/group\" WAVE\x1B]0;x\x07",
                     "icy-genre:Pop\r[injected]", "icy-description:\x1B[31mDesc\r#EXTINF:1,x",
                     "content-type:audio/mpeg", "icy-metaint:" + std::to_string(kMetaint)};
  options.metaInterval = kMetaint;
  options.audioLimit = kTitles.size() * static_cast<uint64_t>(kMetaint);
  options.metadata = [](uint64_t block) -> std::string {
    if (block >= kTitles.size() || kTitles[block].empty()) return "";
    return "StreamTitle='" + kTitles[block] + "';StreamUrl='';";
  };
  options.lifetimeMs = 20000;
  return options;
}

// The first control character in a text, a line end CR LF excepted (and the
// tab, which the HTML templates hold); the text's size when it has none.
size_t FirstStrayControl(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (byte == '\t') continue;
    if (byte < 0x20 || byte == 0x7F) return i;
    if (byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
      return i;  // U+0080 to U+009F
  }
  return text.size();
}

class HostileServerTest : public EngineTest {};

TEST_F(HostileServerTest, ControlCharactersReachNoDocumentAndNoConsoleText) {
  struct Case {
    const char* what;
    bool split, cue, htmlList, pls;
    std::vector<std::string> documents;  // endings of the files that must be there
  };
  const Case cases[] = {
      {"one file with a CUE sheet", false, true, false, true, {".cue", ".txt", ".pls"}},
      {"split files, M3U", true, false, false, false, {".txt", ".m3u"}},
      {"split files, HTML song list, PLS", true, false, true, true, {".html", ".pls"}},
  };
  // Lines that only an injected line break would start.
  const std::vector<std::string> injected = {"FILE \"/etc/", "TRACK 99",    "REM injected", "File1=http://evil",
                                             "Title1=x",     "#EXTINF:1,x", "/etc/shadow",  "[injected]"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : ListFolder(dest.Path())) std::filesystem::remove_all(dest / name);
    frontEnd.console.clear();
    Settings.SplitFiles = c.split;
    Settings.CreateCUE = c.cue;
    Settings.CreateSonglist = true;
    Settings.SonglistHTML = c.htmlList;
    Settings.CreatePlaylist = true;
    Settings.PlaylistPLS = c.pls;
    IcyServer server(HostileStation());
    ASSERT_TRUE(RecordToEnd(frontEnd, "127.0.0.1:" + std::to_string(server.Port()) + "/"));
    ASSERT_EQ(StreamClient.StopReason.Get(), "Connection closed gracefully.");
    ASSERT_EQ(StreamClient.Songs.Copy().size(), 3u);

    std::vector<std::string> found;
    for (const std::string& name : ListFolder(dest.Path())) {
      EXPECT_EQ(FirstStrayControl(name), name.size()) << "file name " << name;
      if (name.ends_with(".mp3")) continue;
      for (const std::string& ending : c.documents) {
        if (name.ends_with(ending)) found.push_back(ending);
      }
      const std::string text = ReadTestFile(dest / name);
      EXPECT_EQ(FirstStrayControl(text), text.size()) << name;
      size_t fileLines = 0;
      for (const std::string& line : Explode("\r\n", text)) {
        const std::string trimmed = Trim(line);
        for (const std::string& start : injected) {
          EXPECT_FALSE(trimmed.starts_with(start)) << name << ": " << line;
        }
        if ((name.ends_with(".cue") && trimmed.starts_with("FILE ")) ||
            (name.ends_with(".pls") && trimmed.starts_with("File1=")))
          ++fileLines;
      }
      if (name.ends_with(".cue") || name.ends_with(".pls")) {
        EXPECT_EQ(fileLines, 1u) << name;
      }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = c.documents;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    for (const std::string& text : frontEnd.console) {
      EXPECT_EQ(FirstStrayControl(text), text.size()) << text;
    }
    // The texts themselves stand, with spaces where the controls were.
    EXPECT_EQ(StreamClient.Songs.Copy()[0].Title, "Evil  FILE \"/etc/passwd\" WAVE    TRACK 99 AUDIO  REM injected");
    EXPECT_EQ(StreamClient.StreamName.Get(), "Hostile FILE \"/etc/group\" WAVE ]0;x ");  // not trimmed
  }
}

}  // namespace
