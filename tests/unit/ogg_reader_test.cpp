// The Ogg reader, the codec headers and the clock of a run of pages, on
// streams of real encoders (tests/data/ogg: oggenc and ffmpeg's libvorbis,
// opusenc) and on streams built here, hostile ones among them.

#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <functional>
#include <string>
#include <vector>

#include "OggStation.h"
#include "TempDir.h"
#include "engine/OggClock.h"
#include "engine/OggCodec.h"
#include "engine/OggReader.h"
#include "tags/OggPages.h"

namespace {

using station::OggChainShape;

std::string Fixture(const std::string& name) { return ReadTestFile(std::string(AWB_TEST_DATA) + "/ogg/" + name); }

struct Seen {
  std::vector<std::string> events;  // "start", "headers Vorbis 22050 1 Nordic Tone|First Light", "page", "dropped ..."
  std::string written;              // header pages and pages, as a recorder would write them
  std::vector<int64_t> audioGranules;
  uint64_t skipped = 0;
  uint64_t dropped = 0;
};

Seen Read(const std::string& stream, size_t piece, OggReader::Limits limits = {}) {
  OggReader reader(limits);
  Seen seen;
  for (size_t at = 0; at < stream.size(); at += piece) {
    reader.Feed(std::string_view(stream).substr(at, piece));
    for (OggReader::Event event; (event = reader.Next()) != OggReader::Event::NeedMore;) {
      switch (event) {
        case OggReader::Event::ChainStart:
          seen.events.push_back("start");
          break;
        case OggReader::Event::Headers: {
          const OggChain& chain = reader.Chain();
          seen.events.push_back("headers " + OggCodecName(chain.format.codec) + " " +
                                std::to_string(chain.format.sampleRate) + " " +
                                std::to_string(chain.format.channels) + " " + chain.artist + "|" + chain.title);
          seen.written += chain.headerPages;
          break;
        }
        case OggReader::Event::Page:
          if (seen.events.empty() || seen.events.back() != "page") seen.events.push_back("page");
          seen.written += reader.PageBytes();
          if (reader.AudioPage() && reader.Granule() >= 0) seen.audioGranules.push_back(reader.Granule());
          break;
        case OggReader::Event::ChainDropped:
          seen.events.push_back("dropped " + reader.DropReason());
          break;
        case OggReader::Event::NeedMore:
          break;
      }
    }
  }
  seen.skipped = reader.SkippedBytes();
  seen.dropped = reader.DroppedBytes();
  return seen;
}

const std::vector<size_t> kPieces = {1, 7, 255, 4096, 1 << 20};

TEST(OggReader, RealChainsInEveryPieceSize) {
  struct Case {
    const char* file;
    std::vector<std::string> events;
    int64_t lastGranule;
  };
  const std::vector<Case> cases = {
      {"two-songs.ogg",
       {"start", "headers Vorbis 44100 2 Nordic Tone|First Light", "page", "start",
        "headers Vorbis 22050 1 Last Song|Goodbye", "page"},
       8820},
      {"two-songs.opus",
       {"start", "headers Opus 48000 1 Nordic Tone|First Light", "page", "start",
        "headers Opus 48000 1 Last Song|Goodbye", "page"},
       19512},
  };
  for (const Case& c : cases) {
    const std::string stream = Fixture(c.file);
    for (size_t piece : kPieces) {
      SCOPED_TRACE(std::string(c.file) + " in pieces of " + std::to_string(piece));
      const Seen seen = Read(stream, piece);
      EXPECT_EQ(seen.events, c.events);
      // Every byte comes out once, in order: the headers held back, then the pages.
      EXPECT_EQ(seen.written, stream);
      EXPECT_EQ(seen.skipped, 0u);
      ASSERT_FALSE(seen.audioGranules.empty());
      EXPECT_EQ(seen.audioGranules.back(), c.lastGranule);
    }
  }
}

// The packet clock against the encoders' own granule positions: from a
// stream's start, the samples of the packets up to each page are that
// page's granule position (all but the last page, where the encoder trims).
TEST(OggCodec, PacketSamplesAddUpToTheEncodersGranules) {
  // The first Vorbis chain mixes short and long windows (a burst of noise in
  // a tone); the second has one window size and so one mode.
  const std::vector<std::pair<const char*, std::vector<size_t>>> files = {{"two-songs.ogg", {2, 1}},
                                                                           {"two-songs.opus", {}}};
  for (const auto& [file, modeCounts] : files) {
    SCOPED_TRACE(file);
    std::vector<size_t> modesFound;
    const std::string stream = Fixture(file);
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(stream.size()));
    std::copy(stream.begin(), stream.end(), buffer);
    ogg_sync_wrote(&sync, static_cast<long>(stream.size()));
    ogg_stream_state os;
    ogg_stream_init(&os, 0);
    std::vector<std::string> headers;
    std::optional<OggStreamFormat> format;
    std::optional<PacketClock> clock;
    int64_t samples = 0;
    int checked = 0;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
      if (ogg_page_bos(&page)) {
        ogg_stream_reset_serialno(&os, ogg_page_serialno(&page));
        headers.clear();
        clock.reset();
        samples = 0;
      }
      ogg_stream_pagein(&os, &page);
      ogg_packet packet;
      while (ogg_stream_packetout(&os, &packet) == 1) {
        std::string_view bytes(reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes));
        if (!clock) {
          headers.emplace_back(bytes);
          if (headers.size() == 1) format = ParseIdentificationHeader(bytes);
          ASSERT_TRUE(format && format->codec != OggCodec::Unknown);
          if (headers.size() == format->headerPackets() + 1) {
            std::vector<bool> modes;
            if (format->codec == OggCodec::Vorbis) {
              std::optional<std::vector<bool>> found = VorbisModeFlags(headers.back());
              ASSERT_TRUE(found);
              modesFound.push_back(found->size());
              modes = *found;
            }
            clock.emplace(*format, modes);
          }
          continue;
        }
        samples += clock->Samples(bytes);
      }
      const int64_t granule = ogg_page_granulepos(&page);
      if (clock && granule > 0 && !ogg_page_eos(&page)) {
        // An Opus granule position counts the pre-skip too.
        EXPECT_EQ(samples, granule) << "page " << ogg_page_pageno(&page);
        ++checked;
      }
    }
    EXPECT_GE(checked, 5);
    EXPECT_EQ(modesFound, modeCounts);
    ogg_stream_clear(&os);
    ogg_sync_clear(&sync);
  }
}

TEST(OggCodec, IdentificationHeaders) {
  OggChainShape vorbis;
  vorbis.sampleRate = 32000;
  vorbis.channels = 1;
  OggChainShape opus;
  opus.codec = OggCodec::Opus;
  // The packet of the first page of each chain.
  auto packetOf = [](const OggChainShape& shape) {
    const std::string page = station::OggChainHeaderPages(shape);
    const size_t segments = static_cast<uint8_t>(page[26]);
    size_t size = 0;
    for (size_t i = 0; i < segments; ++i) size += static_cast<uint8_t>(page[27 + i]);
    return page.substr(27 + segments, size);
  };
  std::optional<OggStreamFormat> format = ParseIdentificationHeader(packetOf(vorbis));
  ASSERT_TRUE(format);
  EXPECT_EQ(format->codec, OggCodec::Vorbis);
  EXPECT_EQ(format->sampleRate, 32000u);
  EXPECT_EQ(format->channels, 1u);
  EXPECT_EQ(format->blockSizes[0], 256u);
  EXPECT_EQ(format->blockSizes[1], 2048u);
  format = ParseIdentificationHeader(packetOf(opus));
  ASSERT_TRUE(format);
  EXPECT_EQ(format->codec, OggCodec::Opus);
  EXPECT_EQ(format->sampleRate, 48000u);
  EXPECT_EQ(format->preSkip, station::kOggStationPreSkip);

  std::string noRate = packetOf(vorbis);
  noRate.replace(12, 4, std::string(4, '\0'));
  std::string wideWindow = packetOf(vorbis);
  wideWindow[28] = static_cast<char>(0xE8);  // 16384 samples
  std::string noChannels = packetOf(opus);
  noChannels[9] = '\0';
  for (const std::string& broken : {noRate, wideWindow, noChannels, packetOf(opus).substr(0, 18)})
    EXPECT_FALSE(ParseIdentificationHeader(broken)) << broken.substr(0, 8);
  EXPECT_EQ(ParseIdentificationHeader(std::string("\x7f" "FLAC\x01\x00", 7))->codec, OggCodec::Unknown);
}

TEST(OggCodec, OpusPacketSamplesFromTheTableOfContents) {
  struct Case {
    std::string packet;
    int64_t samples;
  };
  const std::vector<Case> cases = {
      {std::string(1, static_cast<char>(0 << 3)), 480},               // SILK 10 ms
      {std::string(1, static_cast<char>(3 << 3)), 2880},              // SILK 60 ms
      {std::string(1, static_cast<char>(13 << 3)), 960},              // hybrid 20 ms
      {std::string(1, static_cast<char>(16 << 3)), 120},              // CELT 2.5 ms
      {std::string(1, static_cast<char>((31 << 3) | 1)), 1920},       // two frames
      {std::string(1, static_cast<char>((31 << 3) | 3)) + "\x05", 4800},  // five frames
      {std::string(1, static_cast<char>((31 << 3) | 3)), 0},          // the count is missing
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(OpusPacketSamples(c.packet), c.samples) << static_cast<int>(c.packet[0]);
}

// A run that joins a stream in the middle is timed from its first packet;
// one that starts after the headers from the start (Opus: less its pre-skip).
TEST(OggSegmentClock, TimesARunFromItsFirstPacket) {
  for (OggCodec codec : {OggCodec::Vorbis, OggCodec::Opus}) {
    OggChainShape shape;
    shape.codec = codec;
    shape.audioPages = 6;
    shape.startGranule = 5'000'000;  // a live stream that has been on for a while
    const bool opus = codec == OggCodec::Opus;
    for (int first : {0, 3}) {
      SCOPED_TRACE(OggCodecName(codec) + " from audio page " + std::to_string(first));
      OggReader reader;
      reader.Feed(station::OggChainHeaderPages(shape) + station::OggChainAudioPages(shape, first));
      std::optional<OggSegmentClock> clock;
      for (OggReader::Event event; (event = reader.Next()) != OggReader::Event::NeedMore;) {
        if (event == OggReader::Event::Headers)
          clock.emplace(reader.Chain().format, reader.Chain().vorbisModes, reader.Chain().serial, true);
        if (event == OggReader::Event::Page) clock->AddPage(reader.Page());
      }
      ASSERT_TRUE(clock);
      // The first packet of a Vorbis run decodes to nothing; an Opus decoder
      // drops the pre-skip after the headers.
      const int64_t pageSamples = shape.packetsPerPage * (opus ? station::kOpusPacketSamples : station::kVorbisPacketSamples);
      const int64_t expected = (shape.audioPages - first) * pageSamples -
                               (opus ? station::kOggStationPreSkip : station::kVorbisPacketSamples);
      EXPECT_EQ(clock->Samples(), expected);
    }
  }
}

OggChainShape Chain(uint32_t serial, const std::string& artist, const std::string& title,
                   OggCodec codec = OggCodec::Vorbis) {
  OggChainShape shape;
  shape.codec = codec;
  shape.serial = serial;
  shape.artist = artist;
  shape.title = title;
  return shape;
}

// Bytes of `stream` with one byte of its `page`th page (counted from 0) changed.
std::string WithBrokenPage(const std::string& stream, int page) {
  size_t at = 0;
  for (int i = 0; i < page; ++i) {
    const size_t segments = static_cast<uint8_t>(stream[at + 26]);
    size_t body = 0;
    for (size_t s = 0; s < segments; ++s) body += static_cast<uint8_t>(stream[at + 27 + s]);
    at += 27 + segments + body;
  }
  std::string broken = stream;
  broken[at + 27 + static_cast<uint8_t>(stream[at + 26])] ^= 0x55;  // the body's first byte: the CRC no longer fits
  return broken;
}

TEST(OggReader, HostileStreams) {
  const std::string a = station::OggChainBytes(Chain(1, "A", "One"));
  const std::string b = station::OggChainBytes(Chain(2, "B", "Two"));
  const std::string opus = station::OggChainBytes(Chain(3, "C", "Three", OggCodec::Opus));
  OggChainShape big = Chain(4, "D", "Four");
  big.extraComments = {"COMMENT=" + std::string(64 * 1024, 'x')};
  // A comment packet that goes on page after page.
  const std::string idPage = station::OggChainHeaderPages(Chain(5, "E", "Five")).substr(0, 27 + 1 + 30);
  std::string endless = idPage;
  for (uint32_t page = 1; page <= 3; ++page)
    endless += MakeOggPage({page == 1 ? uint8_t{0} : kOggContinued, -1, 5, page}, std::vector<uint8_t>(255, 255),
                           std::string(255 * 255, 'y'));
  std::string flacChain =
      MakeOggPage({kOggBeginOfStream, 0, 9, 0}, std::vector<uint8_t>{7}, std::string("\x7f" "FLAC\x01\x00", 7)) +
      MakeOggPage({0, 100, 9, 1}, std::vector<uint8_t>{3}, "abc");

  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> events;
    bool skips = false;
    bool drops = false;
  };
  const std::vector<Case> cases = {
      {"garbage before the first page", "not a page at all" + a, {"start", "headers Vorbis 44100 2 A|One", "page"}, true},
      {"an audio page with a wrong CRC is skipped", WithBrokenPage(a, 4) + b,
       {"start", "headers Vorbis 44100 2 A|One", "page", "start", "headers Vorbis 44100 2 B|Two", "page"}, true},
      {"a header page with a wrong CRC drops its chain only", WithBrokenPage(a, 1) + b,
       {"start", "dropped A page of the Ogg stream's headers is missing.", "start", "headers Vorbis 44100 2 B|Two",
        "page"},
       true, true},
      {"a 64 KiB comment packet", station::OggChainBytes(big) + b,
       {"start", "headers Vorbis 44100 2 D|Four", "page", "start", "headers Vorbis 44100 2 B|Two", "page"}},
      {"headers that never end (limit 72 KiB)", endless + b,
       {"start", "dropped The Ogg stream's headers do not end.", "start", "headers Vorbis 44100 2 B|Two", "page"},
       false, true},
      {"a codec switch between chains", a + opus,
       {"start", "headers Vorbis 44100 2 A|One", "page", "start", "headers Opus 48000 2 C|Three", "page"}},
      {"a chain of a codec the reader does not know", flacChain + a,
       {"start", "headers  0 0 |", "page", "start", "headers Vorbis 44100 2 A|One", "page"}},
      {"pages before any chain", station::OggChainAudioPages(Chain(1, "A", "One"), 2) + b,
       {"page", "start", "headers Vorbis 44100 2 B|Two", "page"}},
  };
  OggReader::Limits limits;
  limits.maxHeaderBytes = 64 * 1024 + 8192;
  for (const Case& c : cases) {
    for (size_t piece : {size_t{13}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      const Seen seen = Read(c.stream, piece, limits);
      EXPECT_EQ(seen.events, c.events);
      EXPECT_EQ(seen.skipped > 0, c.skips);
      EXPECT_EQ(seen.dropped > 0, c.drops);
    }
  }
}

// Ten thousand chains of one page each: each is found, and the reader holds
// no more than one chain's headers at a time.
TEST(OggReader, ManyTinyChains) {
  std::string stream;
  for (uint32_t i = 0; i < 10000; ++i) {
    OggChainShape shape = Chain(i + 1, "A", "Song " + std::to_string(i));
    shape.audioPages = 1;
    shape.packetsPerPage = 1;
    shape.packetBytes = 2;
    stream += station::OggChainBytes(shape);
  }
  OggReader reader;
  reader.Feed(stream);
  size_t headers = 0, largest = 0;
  for (OggReader::Event event; (event = reader.Next()) != OggReader::Event::NeedMore;) {
    if (event == OggReader::Event::Headers) {
      ++headers;
      largest = std::max(largest, reader.Chain().headerPages.size());
    }
  }
  EXPECT_EQ(headers, 10000u);
  EXPECT_LT(largest, 1024u);
}

TEST(OggReader, GroupedStreamsFollowTheirAudioStream) {
  // A chain of a stream the reader does not know and a Vorbis stream, their pages interleaved.
  const OggChainShape vorbis = Chain(7, "A", "One");
  const std::string headers = station::OggChainHeaderPages(vorbis);
  const std::string other =
      MakeOggPage({kOggBeginOfStream, 0, 8, 0}, std::vector<uint8_t>{5}, "other");
  const size_t firstPage = 27 + 1 + 30;  // the Vorbis identification page
  const std::string stream = other + headers.substr(0, firstPage) + headers.substr(firstPage) +
                             MakeOggPage({0, 0, 8, 1}, std::vector<uint8_t>{2}, "xx") +
                             station::OggChainAudioPages(vorbis);
  const Seen seen = Read(stream, 4096);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"start", "headers Vorbis 44100 2 A|One", "page"}));
  EXPECT_EQ(seen.written, stream);
  EXPECT_EQ(seen.audioGranules.back(), station::OggChainGranule(vorbis, vorbis.audioPages - 1));
}

}  // namespace
