#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/IcyDemuxer.h"

namespace {

struct Demuxed {
  std::vector<std::string> blocks;     // complete audio blocks
  std::vector<std::string> metadata;   // one per metadata block
  std::vector<unsigned> lengthBytes;
  std::string partial;                 // audio of an unfinished block
};

// Builds a stream of `blocks` audio blocks, each followed by a metadata block.
std::string BuildStream(uint32_t metaint, const std::vector<std::string>& metas, Demuxed& expected) {
  std::string stream;
  uint32_t seed = 7;
  for (const std::string& meta : metas) {
    std::string audio(metaint, '\0');
    for (char& c : audio) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    stream += audio;
    expected.blocks.push_back(audio);
    size_t units = (meta.size() + 15) / 16;
    stream.push_back(static_cast<char>(units));
    std::string padded = meta;
    padded.resize(units * 16, '\0');
    stream += padded;
    expected.metadata.push_back(padded);
    expected.lengthBytes.push_back(static_cast<unsigned>(units));
  }
  return stream;
}

Demuxed Feed(IcyDemuxer& demuxer, const std::string& stream, const std::function<size_t()>& pieceSize) {
  Demuxed out;
  std::string block;
  size_t pos = 0;
  while (pos < stream.size()) {
    size_t take = std::min(pieceSize(), stream.size() - pos);
    std::string_view input(stream.data() + pos, take);
    pos += take;
    while (true) {
      IcyDemuxer::Event event = demuxer.Next(input);
      if (event == IcyDemuxer::Event::NeedMore) break;
      if (event == IcyDemuxer::Event::Audio) block.append(demuxer.Bytes());
      if (event == IcyDemuxer::Event::BlockEnd) {
        out.blocks.push_back(block);
        block.clear();
      }
      if (event == IcyDemuxer::Event::MetaLength) out.lengthBytes.push_back(demuxer.MetaLengthByte());
      if (event == IcyDemuxer::Event::Metadata) out.metadata.emplace_back(demuxer.Bytes());
    }
  }
  // A block that is full but not yet reported is reported without more input.
  std::string_view none;
  if (demuxer.Next(none) == IcyDemuxer::Event::BlockEnd) {
    out.blocks.push_back(block);
    block.clear();
  }
  out.partial = block;
  return out;
}

TEST(IcyDemuxer, SameResultForEveryReadSize) {
  constexpr uint32_t kMetaint = 100;
  std::vector<std::string> metas = {"StreamTitle='A - B';", "", std::string(255 * 16, 'x'),
                                    "StreamTitle='';", "", "StreamTitle='C';StreamUrl='u';"};
  Demuxed expected;
  std::string stream = BuildStream(kMetaint, metas, expected);
  std::mt19937 random(42);
  std::vector<std::pair<std::string, std::function<size_t()>>> sizes = {
      {"1", [] { return size_t{1}; }},
      {"metaint-1", [] { return size_t{kMetaint - 1}; }},
      {"metaint", [] { return size_t{kMetaint}; }},
      {"metaint+1", [] { return size_t{kMetaint + 1}; }},
      {"whole", [&] { return stream.size(); }},
      {"random", [&] { return size_t{1} + random() % 600; }},
  };
  for (auto& [name, size] : sizes) {
    SCOPED_TRACE(name);
    IcyDemuxer demuxer(kMetaint, true);
    Demuxed got = Feed(demuxer, stream, size);
    EXPECT_EQ(got.blocks, expected.blocks);
    EXPECT_EQ(got.metadata, expected.metadata);
    EXPECT_EQ(got.lengthBytes, expected.lengthBytes);
    EXPECT_TRUE(got.partial.empty());
  }
}

TEST(IcyDemuxer, LengthByte255ReadsExactly4080Bytes) {
  Demuxed expected;
  std::string stream = BuildStream(16, {std::string(4080, 'm'), "next"}, expected);
  IcyDemuxer demuxer(16, true);
  Demuxed got = Feed(demuxer, stream, [] { return size_t{7}; });
  ASSERT_EQ(got.metadata.size(), 2u);
  EXPECT_EQ(got.lengthBytes[0], 255u);
  EXPECT_EQ(got.metadata[0].size(), 4080u);
  EXPECT_EQ(got.blocks, expected.blocks);
}

TEST(IcyDemuxer, WithoutMetadataAllBytesAreAudioInBlocks) {
  std::string stream(8192 * 2 + 100, 'a');
  IcyDemuxer demuxer(8192, false);
  Demuxed got = Feed(demuxer, stream, [] { return size_t{3000}; });
  EXPECT_EQ(got.blocks.size(), 2u);
  EXPECT_EQ(got.partial.size(), 100u);  // an unfinished block is never reported complete
  EXPECT_TRUE(got.metadata.empty());
}

TEST(IcyDemuxer, WantedStopsAtEachBoundary) {
  IcyDemuxer demuxer(10, true);
  EXPECT_EQ(demuxer.Wanted(), 10u);
  std::string data = "0123456";
  std::string_view input = data;
  demuxer.Next(input);
  EXPECT_EQ(demuxer.Wanted(), 3u);
  std::string more = "789\x01";
  input = more;
  demuxer.Next(input);                                       // audio
  EXPECT_EQ(demuxer.Next(input), IcyDemuxer::Event::BlockEnd);
  EXPECT_EQ(demuxer.Wanted(), 1u);
  EXPECT_EQ(demuxer.Next(input), IcyDemuxer::Event::MetaLength);
  EXPECT_EQ(demuxer.Wanted(), 16u);
}

TEST(TitleFromMetadata, Table) {
  struct Case {
    std::string metadata;
    std::string title;
  };
  std::vector<Case> cases = {
      {std::string("StreamTitle='Artist - Song';") + std::string(4, '\0'), "Artist - Song"},
      {"StreamTitle='Live: Show';StreamUrl='';", "Live -  Show"},
      {"StreamTitle='Guns N' Roses - Paradise City';", "Guns N' Roses - Paradise City"},
      {"StreamTitle='Guns N' Roses - Paradise City';StreamUrl='http://x';", "Guns N' Roses - Paradise City"},
      {"StreamTitle='';", ""},
      {"StreamTitle='A - B';Extra='1';", "A - B';Extra='1"},
      {"StreamTitle='A';StreamUrl='x';Other='y';", "A"},
      {"  StreamTitle='Spaced - Out';\n", "Spaced - Out"},
      // Windows-1252 bytes become UTF-8: é is 0xE9, the euro sign 0x80.
      {"StreamTitle='Caf\xE9 \x80';", "Caf\xC3\xA9 \xE2\x82\xAC"},
      // Valid UTF-8 stays as it is, and the last two characters are characters, not bytes.
      {"StreamTitle='Sigur R\xC3\xB3s - Hopp\xC3\xADpolla';", "Sigur R\xC3\xB3s - Hopp\xC3\xADpolla"},
      {"StreamTitle='Ends in \xC3\xB3", "Ends in"},
      {"x", ""},
      // Control characters from the server become spaces: no line break reaches
      // a CUE sheet or playlist, no escape sequence a terminal.
      {"StreamTitle='Evil\r\nFILE \"/etc/passwd\" WAVE';", "Evil  FILE \"/etc/passwd\" WAVE"},
      {"StreamTitle='A\r\nFile1=http://evil/';StreamUrl='';", "A  File1=http - //evil/"},
      {"StreamTitle='\x1B]0;owned\x07 - Song\x7F!';", "]0;owned  - Song !"},
      {std::string("StreamTitle='A\0B';\0\0", 20), "A B"},
      {"StreamTitle='Song\n';", "Song "},  // inside the quotes it is no end
      // C1 controls once the text is UTF-8, also from Windows-1252's undefined bytes.
      {"StreamTitle='A\xC2\x9B" "2JB\xC2\x80';", "A 2JB "},
      {"StreamTitle='A\x81\x8D\x8F\x90\x9D" "B \xE9';", "A     B \xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(TitleFromMetadata(c.metadata), c.title) << c.metadata;
}

}  // namespace
