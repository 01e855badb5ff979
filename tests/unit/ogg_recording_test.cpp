// Recording Ogg Vorbis and Opus stations against the in-process server: each
// chain its own song file that starts with its own header pages and tags,
// exact song lengths, CUE indexes at the chain boundaries, and the streams
// that a station should not send.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "IcyServer.h"
#include "OggStation.h"
#include "RecordingHarness.h"
#include "TempDir.h"
#include "config/Settings.h"
#include "engine/OggReader.h"
#include "engine/Reconnect.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "tags/OggPages.h"
#include "text/Clock.h"
#include "text/TextUtil.h"

using station::IcyServer;
using station::IcyServerOptions;
using station::OggChainShape;

namespace {

OggChainShape Chain(OggCodec codec, uint32_t serial, const std::string& artist, const std::string& title,
                   int audioPages = 20) {
  OggChainShape shape;
  shape.codec = codec;
  shape.serial = serial;
  shape.artist = artist;
  shape.title = title;
  shape.audioPages = audioPages;  // 20 pages of 8 packets: 3.7 s of Vorbis, 3.2 s of Opus
  return shape;
}

double SecondsOf(const OggChainShape& shape) {
  return static_cast<double>(station::OggChainSamples(shape)) / (shape.codec == OggCodec::Opus ? 48000 : shape.sampleRate);
}

IcyServerOptions OggStation(const std::string& stream, int metaint = 0,
                            std::function<std::string(uint64_t)> metadata = nullptr) {
  IcyServerOptions options;
  options.headers = {"icy-name:Ogg Radio", "content-type:application/ogg"};
  if (metaint > 0) options.headers.push_back("icy-metaint:" + std::to_string(metaint));
  options.metaInterval = metaint;
  options.metadata = std::move(metadata);
  auto bytes = std::make_shared<const std::string>(stream);
  options.audio = [bytes](uint64_t offset, size_t count) { return bytes->substr(offset, count); };
  options.audioLimit = stream.size();
  options.lifetimeMs = 20000;
  return options;
}

// What a file holds, read as a decoder would: its chains with their tags,
// and its pages after the headers.
struct FileChains {
  std::vector<OggChain> chains;
  std::string pages;
  uint64_t skipped = 0;
};

FileChains ReadOggFile(const std::string& path) {
  FileChains out;
  OggReader reader;
  reader.Feed(ReadTestFile(path));
  for (OggReader::Event event; (event = reader.Next()) != OggReader::Event::NeedMore;) {
    if (event == OggReader::Event::Headers) out.chains.push_back(reader.Chain());
    if (event == OggReader::Event::Page) out.pages += reader.PageBytes();
  }
  out.skipped = reader.SkippedBytes() + reader.DroppedBytes();
  return out;
}

std::vector<std::string> Titles(const TSongs& songs) {
  std::vector<std::string> titles;
  for (const TSong& song : songs) titles.push_back(song.Title);
  return titles;
}

class OggRecordingTest : public EngineTest {
 protected:
  std::string Address(const IcyServer& server) { return "127.0.0.1:" + std::to_string(server.Port()) + "/"; }
  std::vector<std::string> Files() { return ListFolder(dest.Path()); }
};

TEST_F(OggRecordingTest, EachChainIsASongFileWithItsOwnHeadersAndTags) {
  for (OggCodec codec : {OggCodec::Vorbis, OggCodec::Opus}) {
    SCOPED_TRACE(OggCodecName(codec));
    const std::string ext = OggCodecExtension(codec);
    const std::vector<OggChainShape> chains = {Chain(codec, 11, "Björk", "Café"), Chain(codec, 12, "AC/DC", "Thunder"),
                                              Chain(codec, 13, "", "Jingle", 6)};
    std::string stream;
    for (const OggChainShape& chain : chains) stream += station::OggChainBytes(chain);
    for (const std::string& name : Files()) std::filesystem::remove(dest / name);
    Settings.SplitFiles = true;
    Settings.WriteID3Tag = true;
    Settings.CreatePlaylist = true;
    Settings.PlaylistPLS = false;
    IcyServer server(OggStation(stream));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));

    const std::vector<std::string> names = {"Björk - Café [Airwavebottler]." + ext,
                                            "AC_DC - Thunder [Airwavebottler]." + ext,
                                            "Jingle [Airwavebottler]." + ext};
    // The first file, empty, is gone; its name (with the codec's extension) names the playlist.
    const std::string first = StreamClient.FirstFileName;
    EXPECT_TRUE(EndsWith(first, " - Ogg Radio." + ext)) << first;
    std::vector<std::string> expectedFiles = names;
    expectedFiles.push_back(first + ".m3u");
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(Files(), expectedFiles);
    EXPECT_EQ(StreamClient.Codec.Get(), OggCodecName(codec));
    EXPECT_EQ(StreamClient.SampleRate.Get(), codec == OggCodec::Opus ? 48000 : 44100);
    EXPECT_EQ(StreamClient.Channels.Get(), 2);

    const TSongs songs = StreamClient.Songs.Copy();
    EXPECT_EQ(Titles(songs), (std::vector<std::string>{"Björk - Café", "AC/DC - Thunder", "Jingle"}));
    std::string playlist = "#EXTM3U\r\n";
    for (size_t i = 0; i < chains.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const FileChains file = ReadOggFile(dest / names[i]);
      ASSERT_EQ(file.chains.size(), 1u);
      EXPECT_EQ(file.skipped, 0u);
      // The song's own tags, and the recording's.
      const VorbisComments& tags = file.chains[0].comments;
      EXPECT_EQ(CommentValue(tags, "ARTIST"), chains[i].artist);
      EXPECT_EQ(CommentValue(tags, "TITLE"), chains[i].title);
      EXPECT_EQ(CommentValue(tags, "ALBUM"), "Ogg Radio");
      EXPECT_EQ(CommentValue(tags, "COMMENT"), "Ripped with Airwavebottler");
      EXPECT_EQ(CommentValue(tags, "TRACKNUMBER"), std::to_string(i + 1));
      // Every audio page of the chain, as sent, and nothing else.
      EXPECT_TRUE(file.pages == station::OggChainAudioPages(chains[i]));
      // Lengths from the granule positions, to the sample.
      ASSERT_TRUE(songs[i].ExactLength);
      EXPECT_NEAR(*songs[i].ExactLength * 86400.0, SecondsOf(chains[i]), 1e-9);
      if (i + 1 < chains.size()) {
        EXPECT_EQ(songs[i].Duration, FormatDuration(SecondsOf(chains[i]) / 86400.0, true));
      }
      playlist += "#EXTINF:" + std::to_string(static_cast<int>(SecondsOf(chains[i]))) + "," + songs[i].Title + "\r\n" +
                  names[i] + "\r\n";
    }
    EXPECT_EQ(ReadTestFile(dest / (first + ".m3u")), playlist);
  }
}

TEST_F(OggRecordingTest, OneFileKeepsTheStreamWithACueIndexAtEachChain) {
  const std::vector<OggChainShape> chains = {Chain(OggCodec::Opus, 1, "A", "One"), Chain(OggCodec::Opus, 2, "B", "Two"),
                                            Chain(OggCodec::Opus, 3, "C", "Three")};
  std::string stream;
  for (const OggChainShape& chain : chains) stream += station::OggChainBytes(chain);
  Settings.CreateCUE = true;
  IcyServer server(OggStation(stream));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));

  const std::string file = StreamClient.FirstFileName;
  ASSERT_TRUE(EndsWith(file, " - Ogg Radio.opus")) << file;
  const std::string cue = file.substr(0, file.size() - 5) + ".cue";
  EXPECT_EQ(Files(), (std::vector<std::string>{cue, file}));
  EXPECT_TRUE(ReadTestFile(dest / file) == stream);
  // Track 2 starts where chain 1 ends (3.193 s: 3 s and 14 frames), track 3 after both.
  const std::string sheet = ReadTestFile(dest / cue);
  EXPECT_NE(sheet.find("FILE \"" + file + "\" opus\r\n"), std::string::npos) << sheet;
  const double one = SecondsOf(chains[0]);
  EXPECT_NE(sheet.find("    INDEX 01 " + FormatIndexTime(one / 86400.0, true) + "\r\n"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("    INDEX 01 00:03:14\r\n"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("    INDEX 01 00:06:29\r\n"), std::string::npos) << sheet;
}

// A 64 KiB comment header that the recording's fields push onto one more
// page: the song's later pages are numbered on from it, their CRCs made anew.
TEST_F(OggRecordingTest, TagsThatNeedAnotherPageRenumberTheSongsPages) {
  OggChainShape big = Chain(OggCodec::Vorbis, 1, "A", "One");
  big.extraComments = {"DESCRIPTION=" + std::string(64'640, 'z')};  // 64724 bytes: one page with the setup header
  Settings.SplitFiles = true;
  Settings.WriteID3Tag = true;
  IcyServer server(OggStation(station::OggChainBytes(big)));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));

  const std::string path = dest / "A - One [Airwavebottler].ogg";
  const FileChains file = ReadOggFile(path);
  ASSERT_EQ(file.chains.size(), 1u);
  EXPECT_EQ(file.skipped, 0u);  // every CRC holds
  EXPECT_EQ(CommentValue(file.chains[0].comments, "TRACKNUMBER"), "1");
  EXPECT_EQ(file.chains[0].audioHeaderPages, 3u);  // one more than the station sent
  // The pages are numbered 0, 1, 2, ... and carry the station's audio.
  const std::string bytes = ReadTestFile(path);
  const std::string sent = station::OggChainAudioPages(big);
  std::string audio;
  uint32_t expected = 0;
  for (size_t at = 0; at < bytes.size(); ++expected) {
    EXPECT_EQ(OggPageSequence(std::string_view(bytes).substr(at)), expected);
    const size_t segments = static_cast<uint8_t>(bytes[at + 26]);
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments; ++i) size += static_cast<uint8_t>(bytes[at + 27 + i]);
    if (expected >= 3) audio += bytes.substr(at + 27, size - 27);  // all but the capture pattern, flags and numbers
    at += size;
  }
  std::string sentAudio;
  for (size_t at = 0; at < sent.size();) {
    const size_t segments = static_cast<uint8_t>(sent[at + 26]);
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments; ++i) size += static_cast<uint8_t>(sent[at + 27 + i]);
    sentAudio += sent.substr(at + 27, size - 27);
    at += size;
  }
  EXPECT_TRUE(audio == sentAudio);
}

// An Opus station whose content type names no codec: the first file takes
// the ".opus" of its codec before anything is written to it, in the save
// folder and in the recording's own folder, and goes once the first song has
// its file.
TEST_F(OggRecordingTest, TheFirstFileTakesTheCodecsExtension) {
  Settings.SplitFiles = true;
  Settings.NewFolder = true;
  Settings.FolderFromStreamName = true;
  Settings.CreatePlaylist = true;
  Settings.PlaylistPLS = true;
  IcyServer server(OggStation(station::OggChainBytes(Chain(OggCodec::Opus, 1, "A", "One"))));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  const std::string first = StreamClient.FirstFileName;
  EXPECT_TRUE(EndsWith(first, " - Ogg Radio.opus")) << first;
  EXPECT_EQ(Files(), std::vector<std::string>{"Ogg Radio"});
  EXPECT_EQ(ListFolder(dest / "Ogg Radio"), (std::vector<std::string>{first + ".pls", "A - One [Airwavebottler].opus"}));
}

// Ten thousand chains of a few milliseconds each, every one with a title of
// its own: none is a song; they stay in the song before them, as sent.
TEST_F(OggRecordingTest, ChainsTooShortForASongStayInTheSongBeforeThem) {
  const OggChainShape first = Chain(OggCodec::Opus, 1, "A", "One");
  const OggChainShape last = Chain(OggCodec::Opus, 2, "Z", "Last");
  std::string flood;
  double floodSeconds = 0;
  for (uint32_t i = 0; i < 10000; ++i) {
    OggChainShape tiny = Chain(OggCodec::Opus, 100 + i, "Flood", std::to_string(i), 1);
    tiny.packetsPerPage = 1;
    tiny.packetBytes = 3;
    flood += station::OggChainBytes(tiny);
    floodSeconds += SecondsOf(tiny);
  }
  Settings.SplitFiles = true;
  IcyServer server(OggStation(station::OggChainBytes(first) + flood + station::OggChainBytes(last)));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));

  EXPECT_EQ(Files(), (std::vector<std::string>{"A - One [Airwavebottler].opus", "Z - Last [Airwavebottler].opus"}));
  const TSongs songs = StreamClient.Songs.Copy();
  EXPECT_EQ(Titles(songs), (std::vector<std::string>{"A - One", "Z - Last"}));
  const FileChains one = ReadOggFile(dest / "A - One [Airwavebottler].opus");
  EXPECT_EQ(one.chains.size(), 10001u);
  EXPECT_EQ(one.skipped, 0u);
  ASSERT_TRUE(songs[0].ExactLength);
  EXPECT_NEAR(*songs[0].ExactLength * 86400.0, SecondsOf(first) + floodSeconds, 1e-6);
}

TEST_F(OggRecordingTest, ACodecChangeStartsAFileOfItsOwnOrEndsASingleFile) {
  const OggChainShape vorbis = Chain(OggCodec::Vorbis, 1, "A", "One");
  const OggChainShape opus = Chain(OggCodec::Opus, 2, "A", "One");  // the same title
  const std::string stream = station::OggChainBytes(vorbis) + station::OggChainBytes(opus);
  {
    Settings.SplitFiles = true;
    Settings.WriteID3Tag = false;  // untagged: each file is its chain, byte for byte
    IcyServer server(OggStation(stream));
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
    EXPECT_EQ(Files(), (std::vector<std::string>{"A - One [Airwavebottler].ogg", "A - One [Airwavebottler].opus"}));
    EXPECT_TRUE(ReadTestFile(dest / "A - One [Airwavebottler].ogg") == station::OggChainBytes(vorbis));
    EXPECT_TRUE(ReadTestFile(dest / "A - One [Airwavebottler].opus") == station::OggChainBytes(opus));
  }
  for (const std::string& name : Files()) std::filesystem::remove(dest / name);
  Settings.SplitFiles = false;
  IcyServer server(OggStation(stream));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  EXPECT_EQ(StreamClient.StopReason.Get(), "The station changed from Vorbis to Opus, which one file cannot hold.");
  // The Vorbis chain is whole in the file, and nothing else is.
  EXPECT_TRUE(ReadTestFile(dest / StreamClient.FirstFileName.Get()) == station::OggChainBytes(vorbis));
}

// A drop in the middle of a song: the station sends the chain's headers again
// on the new connection, and the song goes on in its file without them. A
// page lost between the connections is missing from the file and its length;
// so is the first packet after it, which a Vorbis decoder cannot play.
TEST_F(OggRecordingTest, AReconnectGoesOnWithTheChainInItsFile) {
  const OggChainShape a = Chain(OggCodec::Vorbis, 1, "A", "One");
  const OggChainShape b = Chain(OggCodec::Vorbis, 2, "B", "Two");
  const int64_t pageSamples = b.packetsPerPage * station::kVorbisPacketSamples;
  struct Case {
    int resumeAt;
    int64_t lostSamples;
  };
  for (const Case& c : {Case{7, 0}, Case{8, pageSamples + station::kVorbisPacketSamples}}) {
    SCOPED_TRACE("the second connection starts at audio page " + std::to_string(c.resumeAt));
    for (const std::string& name : Files()) std::filesystem::remove(dest / name);
    const std::string first =
        station::OggChainBytes(a) + station::OggChainHeaderPages(b) + station::OggChainAudioPages(b, 0, 7);
    const std::string second = station::OggChainHeaderPages(b) + station::OggChainAudioPages(b, c.resumeAt);
    Settings.SplitFiles = true;
    Settings.Reconnect = true;
    SetReconnectDelayForTesting(1);
    IcyServerOptions options = OggStation(first);
    options.forConnection = [second](size_t connection, IcyServerOptions& own) {
      if (connection == 0) return;
      if (connection > 1) own.rawResponse = "HTTP/1.0 404 Not Found\r\n\r\n";
      auto bytes = std::make_shared<const std::string>(second);
      own.audio = [bytes](uint64_t offset, size_t count) { return bytes->substr(offset, count); };
      own.audioLimit = second.size();
    };
    IcyServer server(options);
    ASSERT_TRUE(RecordToEnd(frontEnd, Address(server), 60000));

    EXPECT_EQ(Files(), (std::vector<std::string>{"A - One [Airwavebottler].ogg", "B - Two [Airwavebottler].ogg"}));
    const FileChains two = ReadOggFile(dest / "B - Two [Airwavebottler].ogg");
    ASSERT_EQ(two.chains.size(), 1u);
    EXPECT_TRUE(two.pages == station::OggChainAudioPages(b, 0, 7) + station::OggChainAudioPages(b, c.resumeAt));
    const TSongs songs = StreamClient.Songs.Copy();
    ASSERT_EQ(songs.size(), 2u);
    ASSERT_TRUE(songs[1].ExactLength);
    EXPECT_NEAR(*songs[1].ExactLength * 86400.0 * b.sampleRate, station::OggChainSamples(b) - c.lostSamples, 1e-6);
  }
}

// A song played twice in a row comes as the same chain twice, headers and
// all: one song of twice the length, its file holding both plays as sent.
TEST_F(OggRecordingTest, TheSameChainTwiceIsOneSongPlayedTwice) {
  const std::string chain = station::OggChainBytes(Chain(OggCodec::Opus, 1, "A", "One"));
  Settings.SplitFiles = true;
  IcyServer server(OggStation(chain + chain));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  EXPECT_EQ(Files(), std::vector<std::string>{"A - One [Airwavebottler].opus"});
  EXPECT_TRUE(ReadTestFile(dest / "A - One [Airwavebottler].opus") == chain + chain);
  const TSongs songs = StreamClient.Songs.Copy();
  ASSERT_EQ(songs.size(), 1u);
  ASSERT_TRUE(songs[0].ExactLength);
  EXPECT_NEAR(*songs[0].ExactLength * 86400.0, 2 * SecondsOf(Chain(OggCodec::Opus, 1, "A", "One")), 1e-9);
}

// A station that sends ICY titles on an Ogg stream: a chain without a title
// of its own is split at the page where the title changes, and the new file
// starts with the chain's header pages again; a chain's own title wins.
TEST_F(OggRecordingTest, IcyTitlesOnAnOggStream) {
  constexpr int kMetaint = 4000;
  const OggChainShape untitled = Chain(OggCodec::Opus, 1, "", "", 40);
  const OggChainShape titled = Chain(OggCodec::Opus, 2, "In", "Stream", 20);
  const std::string stream = station::OggChainBytes(untitled) + station::OggChainBytes(titled);
  const size_t untitledBytes = station::OggChainBytes(untitled).size();
  Settings.SplitFiles = true;
  Settings.WriteID3Tag = true;
  IcyServer server(OggStation(stream, kMetaint, [&](uint64_t block) -> std::string {
    // "X - Icy" over the first half of the untitled chain, "Y - Icy" after it, and on over the titled chain.
    return block * kMetaint < untitledBytes / 2 ? "StreamTitle='X - Icy';" : "StreamTitle='Y - Icy';";
  }));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));

  EXPECT_EQ(Titles(StreamClient.Songs.Copy()), (std::vector<std::string>{"X - Icy", "Y - Icy", "In - Stream"}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"In - Stream [Airwavebottler].opus", "X - Icy [Airwavebottler].opus",
                                               "Y - Icy [Airwavebottler].opus"}));
  // The untitled chain's pages, split between two files that each start with its headers.
  const FileChains x = ReadOggFile(dest / "X - Icy [Airwavebottler].opus");
  const FileChains y = ReadOggFile(dest / "Y - Icy [Airwavebottler].opus");
  ASSERT_EQ(x.chains.size(), 1u);
  ASSERT_EQ(y.chains.size(), 1u);
  EXPECT_EQ(x.skipped + y.skipped, 0u);
  EXPECT_EQ(CommentValue(y.chains[0].comments, "ARTIST"), "Y");
  EXPECT_EQ(CommentValue(y.chains[0].comments, "TITLE"), "Icy");
  EXPECT_EQ(y.chains[0].headerPackets.front(), x.chains[0].headerPackets.front());
  EXPECT_FALSE(x.pages.empty());
  EXPECT_FALSE(y.pages.empty());
  EXPECT_TRUE(x.pages + y.pages == station::OggChainAudioPages(untitled));
}

// The same without a title in the first metadata blocks: the audio before
// the first title stays in the first file, and is timed to the end.
TEST_F(OggRecordingTest, AudioBeforeTheFirstIcyTitleOnAnOggStream) {
  constexpr int kMetaint = 4000;
  const OggChainShape untitled = Chain(OggCodec::Opus, 1, "", "", 40);
  const std::string stream = station::OggChainBytes(untitled);
  Settings.SplitFiles = true;
  IcyServer server(OggStation(stream, kMetaint, [&](uint64_t block) -> std::string {
    return block * kMetaint < stream.size() / 2 ? "" : "StreamTitle='X - Icy';";
  }));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));

  const std::string first = StreamClient.FirstFileName;
  EXPECT_EQ(Files(), (std::vector<std::string>{first, "X - Icy [Airwavebottler].opus"}));
  const FileChains before = ReadOggFile(dest / first);
  const FileChains x = ReadOggFile(dest / "X - Icy [Airwavebottler].opus");
  ASSERT_EQ(before.chains.size(), 1u);
  ASSERT_EQ(x.chains.size(), 1u);
  EXPECT_TRUE(before.pages + x.pages == station::OggChainAudioPages(untitled));
  // The first song's provisional length is the audio before it; with its own
  // length it makes the chain's, less the pre-skip that the second file's
  // decoder drops again.
  const TSongs songs = StreamClient.Songs.Copy();
  ASSERT_EQ(songs.size(), 1u);
  ASSERT_TRUE(songs[0].ExactLength);
  const double total = SecondsOf(untitled) - station::kOggStationPreSkip / 48000.0;
  const std::string& d = songs[0].Duration;  // "hh:nn:ss,zzz"
  ASSERT_EQ(d.size(), 12u) << d;
  const double beforeSeconds = std::stoi(d.substr(0, 2)) * 3600 + std::stoi(d.substr(3, 2)) * 60 +
                                std::stoi(d.substr(6, 2)) + std::stoi(d.substr(9, 3)) / 1000.0;
  EXPECT_GT(beforeSeconds, 1.0);
  EXPECT_NEAR(beforeSeconds + *songs[0].ExactLength * 86400.0, total, 0.001) << d;
}

TEST_F(OggRecordingTest, BrokenChainsAreLeftOutAndTheRecordingGoesOn) {
  const OggChainShape a = Chain(OggCodec::Vorbis, 1, "A", "One");
  const OggChainShape b = Chain(OggCodec::Vorbis, 2, "B", "Two");
  // Chain b's comment page is cut short: its headers never come whole.
  std::string headers = station::OggChainHeaderPages(b);
  const size_t idPage = 27 + 1 + 30;
  std::string broken = headers.substr(0, idPage) + headers.substr(idPage, 40) + station::OggChainAudioPages(b);
  const OggChainShape c = Chain(OggCodec::Vorbis, 3, "C", "Three");
  Settings.SplitFiles = true;
  frontEnd.showEveryText = true;
  IcyServer server(OggStation(station::OggChainBytes(a) + broken + station::OggChainBytes(c)));
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));

  EXPECT_EQ(Files(), (std::vector<std::string>{"A - One [Airwavebottler].ogg", "C - Three [Airwavebottler].ogg"}));
  EXPECT_TRUE(ReadOggFile(dest / "A - One [Airwavebottler].ogg").pages == station::OggChainAudioPages(a));
  EXPECT_TRUE(ReadOggFile(dest / "C - Three [Airwavebottler].ogg").pages == station::OggChainAudioPages(c));
  EXPECT_NE(std::find(frontEnd.console.begin(), frontEnd.console.end(), "A page of the Ogg stream's headers is missing."),
            frontEnd.console.end());
}

// Without titles the console line turns its spinner at each block of pages
// written, and the one file gets every page, the last ones too.
TEST_F(OggRecordingTest, AStreamWithoutTitlesShowsTheSpinner) {
  const std::string stream =
      station::OggChainBytes(Chain(OggCodec::Vorbis, 1, "", "")) + station::OggChainBytes(Chain(OggCodec::Vorbis, 2, "", ""));
  IcyServerOptions options = OggStation(stream);
  options.headers.push_back("icy-description:Desc");
  options.maxWrite = 4096;  // pieces that the pages come in, a few to a block
  options.writePauseMs = 2;
  frontEnd.showEveryText = true;
  IcyServer server(options);
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  EXPECT_EQ(StreamClient.Extension.Get(), "ogg");
  EXPECT_TRUE(ReadTestFile(dest / StreamClient.FirstFileName.Get()) == stream);
  EXPECT_TRUE(StreamClient.Songs.Copy().empty());
  std::vector<std::string> spins;
  for (const std::string& text : frontEnd.console)
    if (StartsWith(text, "Desc [OGG] ")) spins.push_back(text);
  EXPECT_GE(spins.size(), 3u);
  const std::vector<std::string> order = {"Desc [OGG] -", "Desc [OGG] \\", "Desc [OGG] |"};
  EXPECT_EQ(std::vector<std::string>(spins.begin(), spins.begin() + std::min<size_t>(3, spins.size())), order);
}

TEST_F(OggRecordingTest, AStreamThatIsNoOggEndsWithAReason) {
  IcyServerOptions options = OggStation(std::string(512 * 1024, 'x'));
  IcyServer server(options);
  ASSERT_TRUE(RecordToEnd(frontEnd, Address(server)));
  EXPECT_EQ(StreamClient.StopReason.Get(), "The station's stream is not Ogg, though its content type says so.");
}

}  // namespace
