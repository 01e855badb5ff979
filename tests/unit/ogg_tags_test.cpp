// Vorbis comments, pages laid out from packets, and the tags that a song
// file's header pages get. Pages are read back with libogg, which checks
// every CRC.

#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <string>
#include <vector>

#include "OggStation.h"
#include "TempDir.h"
#include "engine/OggReader.h"
#include "sys/LittleEndian.h"
#include "tags/OggPages.h"
#include "tags/OggSongTags.h"
#include "tags/VorbisComments.h"

namespace {

using station::OggChainShape;

struct ReadBack {
  std::vector<std::string> packets;
  std::vector<int64_t> granules;  // of each page
  std::vector<uint32_t> sequences;
  size_t pages = 0;
  size_t junk = 0;  // bytes that were no valid page
};

// The pages and packets of one logical stream, as libogg finds them.
ReadBack ReadPages(const std::string& bytes) {
  ReadBack out;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), buffer);
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  ogg_stream_state stream;
  bool open = false;
  ogg_page page;
  for (long result; (result = ogg_sync_pageseek(&sync, &page)) != 0;) {
    if (result < 0) {
      out.junk += static_cast<size_t>(-result);
      continue;
    }
    if (!open) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      ogg_stream_reset_serialno(&stream, ogg_page_serialno(&page));
      open = true;
    }
    ++out.pages;
    out.granules.push_back(ogg_page_granulepos(&page));
    out.sequences.push_back(static_cast<uint32_t>(ogg_page_pageno(&page)));
    ogg_stream_pagein(&stream, &page);
    ogg_packet packet;
    while (ogg_stream_packetout(&stream, &packet) == 1)
      out.packets.emplace_back(reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes));
  }
  if (open) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return out;
}

std::string Counted(std::string_view text) {
  std::string out;
  AppendLittleEndian(out, static_cast<uint32_t>(text.size()));
  return out + std::string(text);
}

TEST(VorbisComments, ReadAndWrittenBack) {
  VorbisComments comments;
  comments.vendor = "encoder 1.0";
  comments.fields = {"TITLE=Café", "artist=Björk", "EMPTY="};
  for (CommentFlavour flavour : {CommentFlavour::Vorbis, CommentFlavour::Opus}) {
    const std::string packet = BuildCommentHeader(comments, flavour);
    std::optional<VorbisComments> read = ParseCommentHeader(packet, flavour);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->vendor, comments.vendor);
    EXPECT_EQ(read->fields, comments.fields);
    EXPECT_EQ(BuildCommentHeader(*read, flavour), packet);
    EXPECT_EQ(CommentValue(*read, "Artist"), "Björk");
    EXPECT_EQ(CommentValue(*read, "EMPTY"), "");
    EXPECT_EQ(CommentValue(*read, "TIT"), "");
  }
  // Opus: data after the fields is kept when its first byte's low bit says so, else it is padding.
  const std::string opus = BuildCommentHeader(comments, CommentFlavour::Opus);
  EXPECT_EQ(ParseCommentHeader(opus + "\x01kept", CommentFlavour::Opus)->trailer, "\x01kept");
  EXPECT_EQ(ParseCommentHeader(opus + std::string(512, '\0'), CommentFlavour::Opus)->trailer, "");

  const std::string vorbisStart = std::string("\x03vorbis", 7) + Counted("v");
  std::string huge = vorbisStart;
  AppendLittleEndian(huge, uint32_t{0xFFFFFFFF});  // four billion fields in a few bytes
  huge += Counted("A=1") + "\x01";
  std::string pastEnd = vorbisStart;
  AppendLittleEndian(pastEnd, uint32_t{1});
  AppendLittleEndian(pastEnd, uint32_t{1000});
  pastEnd += "A=1\x01";
  std::string noFraming = vorbisStart;
  AppendLittleEndian(noFraming, uint32_t{0});
  for (const std::string& broken : {huge, pastEnd, noFraming, std::string("\x03vorbi", 6), opus})
    EXPECT_FALSE(ParseCommentHeader(broken, CommentFlavour::Vorbis)) << broken.size();
}

TEST(VorbisComments, SetCommentReplacesEveryFieldOfItsName) {
  VorbisComments comments;
  comments.fields = {"TITLE=x", "album=Old", "ARTIST=y", "Album=Older"};
  SetComment(comments, "ALBUM", "Station");
  EXPECT_EQ(comments.fields, (std::vector<std::string>{"TITLE=x", "ALBUM=Station", "ARTIST=y"}));
  SetComment(comments, "TRACKNUMBER", "4");
  EXPECT_EQ(comments.fields.back(), "TRACKNUMBER=4");
}

TEST(OggPages, PacketsLaidOutOnPages) {
  struct Case {
    std::vector<size_t> packetSizes;
    uint32_t wanted;
    uint32_t pages;
  };
  const std::vector<Case> cases = {
      {{100, 3000}, 1, 1},
      {{100, 3000}, 3, 3},        // split to keep the page count
      {{70000}, 1, 2},            // more than 255 segments
      {{255, 510}, 1, 1},         // multiples of 255 end with a 0 lacing value
      {{10}, 5, 1},               // one segment cannot fill five pages
      {{200, 200, 200}, 2, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> packets;
    for (size_t i = 0; i < c.packetSizes.size(); ++i) packets.emplace_back(c.packetSizes[i], static_cast<char>('a' + i));
    const LaidOutPages laid = LayOutPackets(77, 5, packets, 1234, c.wanted);
    const ReadBack back = ReadPages(laid.bytes);
    SCOPED_TRACE(std::to_string(c.packetSizes.size()) + " packets on " + std::to_string(c.wanted) + " pages");
    EXPECT_EQ(laid.count, c.pages);
    EXPECT_EQ(back.pages, c.pages);
    EXPECT_EQ(back.junk, 0u);
    EXPECT_EQ(back.packets, packets);
    for (size_t page = 0; page < back.pages; ++page) EXPECT_EQ(back.sequences[page], 5 + page);
    EXPECT_EQ(back.granules.back(), 1234);
  }
  // A page on which no packet ends carries no granule position.
  const ReadBack split = ReadPages(LayOutPackets(1, 0, std::vector<std::string>{std::string(1000, 'x')}, 9, 3).bytes);
  EXPECT_EQ(split.granules, (std::vector<int64_t>{-1, -1, 9}));
}

TEST(OggPages, RenumberedPageKeepsAValidCrc) {
  std::string page = LayOutPackets(3, 10, std::vector<std::string>{"packet"}, 0, 1).bytes;
  RenumberOggPage(page, 42);
  const ReadBack back = ReadPages(page);
  EXPECT_EQ(back.junk, 0u);
  ASSERT_EQ(back.sequences.size(), 1u);
  EXPECT_EQ(back.sequences[0], 42u);
  EXPECT_EQ(OggPageSequence(page), 42u);
}

// The chain that a reader finds in `stream`, with its headers.
OggChain FirstChain(const std::string& stream) {
  OggReader reader;
  reader.Feed(stream);
  for (OggReader::Event event; (event = reader.Next()) != OggReader::Event::NeedMore;)
    if (event == OggReader::Event::Headers) return reader.Chain();
  ADD_FAILURE() << "no headers";
  return {};
}

OggHeaderPages HeadersOf(const OggChain& chain) {
  OggHeaderPages headers;
  const size_t segments = static_cast<uint8_t>(chain.headerPages[26]);
  size_t body = 0;
  for (size_t i = 0; i < segments; ++i) body += static_cast<uint8_t>(chain.headerPages[27 + i]);
  headers.identificationPage = chain.headerPages.substr(0, 27 + segments + body);
  headers.packets.assign(chain.headerPackets.begin() + 1, chain.headerPackets.end());
  headers.flavour = chain.format.flavour();
  headers.pages = chain.audioHeaderPages - 1;
  return headers;
}

TEST(OggSongTags, HeaderPagesGetTheRecordingsFields) {
  const std::string realVorbis = ReadTestFile(std::string(AWB_TEST_DATA) + "/ogg/two-songs.ogg");
  const std::string realOpus = ReadTestFile(std::string(AWB_TEST_DATA) + "/ogg/two-songs.opus");
  OggChainShape withAlbum;
  withAlbum.artist = "A";
  withAlbum.title = "One";
  withAlbum.extraComments = {"ALBUM=The Real Album", "album=Another"};
  OggChainShape untitled;
  untitled.codec = OggCodec::Opus;
  // A comment packet of 64740 bytes and the setup header fill one page's
  // 255 segments; the recording's fields make it 73 bytes longer.
  OggChainShape large;
  large.title = "Big";
  const std::string description = "DESCRIPTION=" + std::string(64'668 - 12, 'z');
  large.extraComments = {description};

  struct Case {
    const char* name;
    std::string stream;
    std::string announced;
    std::vector<std::string> expected;  // fields after the rewrite
    int64_t shift;
  };
  const std::string tail[] = {"ALBUM=Radio Ä", "COMMENT=Ripped with Airwavebottler", "TRACKNUMBER=3"};
  const std::vector<Case> cases = {
      {"libvorbis's headers", realVorbis, "",
       {"encoder=Lavc libvorbis", "artist=Nordic Tone", "title=First Light", tail[0], tail[1], tail[2]}, 0},
      {"opusenc's headers", realOpus, "",
       {"ENCODER=opusenc from opus-tools 0.2", "title=First Light", "artist=Nordic Tone",
        "ENCODER_OPTIONS=--max-delay 100", tail[0], tail[1], tail[2]},
       0},
      {"an album of the station's own is replaced", station::OggChainBytes(withAlbum), "",
       {"ARTIST=A", "TITLE=One", tail[0], tail[1], tail[2]}, 0},
      {"a title announced elsewhere fills in a missing one", station::OggChainBytes(untitled), "Artist - Song",
       {tail[0], tail[1], tail[2], "ARTIST=Artist", "TITLE=Song"}, 0},
      {"comments that outgrow their page", station::OggChainBytes(large), "",
       {"TITLE=Big", description, tail[0], tail[1], tail[2]}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OggChain chain = FirstChain(c.stream);
    const OggHeaderPages headers = HeadersOf(chain);
    std::optional<RewrittenHeaderPages> rewritten = RewriteOggHeaderPages(headers, {"Radio Ä", 3, c.announced});
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->sequenceShift, c.shift);
    const OggChain again = FirstChain(rewritten->bytes);
    EXPECT_EQ(again.comments.vendor, chain.comments.vendor);
    EXPECT_EQ(again.comments.fields, c.expected);
    // The identification and setup headers are the same packets.
    EXPECT_EQ(again.headerPackets.front(), chain.headerPackets.front());
    EXPECT_EQ(again.headerPackets.back() == chain.headerPackets.back(), chain.format.codec == OggCodec::Vorbis);
    EXPECT_EQ(again.audioHeaderPages, chain.audioHeaderPages + c.shift);
    EXPECT_EQ(ReadPages(rewritten->bytes).junk, 0u);
  }
}

}  // namespace
