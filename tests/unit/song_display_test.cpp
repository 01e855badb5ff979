// The statistics window's song information and the ripped-songs window's
// grid and files, as functions of one copy of the recording state.

#include <gtest/gtest.h>

#include "display/SongGrid.h"
#include "display/SongInfo.h"
#include "display/StatusTexts.h"

namespace {

constexpr double kMs = 1.0 / kMillisecondsPerDay;
const TDateTime kStart = MakeDateTime(2026, 3, 14, 21, 0, 0);

RecordingSnapshot Connected() {
  RecordingSnapshot state;
  state.IsConnected = true;
  state.StreamName = "Window Radio";
  state.Host = "127.0.0.1";
  state.ContentType = "audio/mpeg";
  state.Genre = "Jazz";
  state.ServerInfo = "Icecast 2.4.4";
  state.Bitrate = "128";
  state.CurrentTitle = "Artist - Song";
  state.FileName = "Artist - Song [Airwavebottler].mp3";
  state.MetaInterval = 16000;
  state.MetaBytes = 1234;
  state.StartTime = kStart;
  state.SongStart = 60000 * kMs;
  return state;
}

TSong Song(std::string title, std::string duration, std::string fileName = "") {
  return TSong{std::move(title), std::move(duration), "00:00:00", std::move(fileName)};
}

}  // namespace

TEST(SongInfo, NoRecordingGivesNoMetaDataAlone) {
  RecordingSnapshot state = Connected();
  state.IsConnected = false;
  EXPECT_EQ(SongInfoText(state, kStart), "No MetaData!");
}

TEST(SongInfo, LinesOfARecordingWithTheirTabs) {
  // The song began a minute after the start; it has run 1 h 2 min 3.456 s.
  const TDateTime now = kStart + (60000 + 3723456) * kMs;
  EXPECT_EQ(SongInfoText(Connected(), now),
            "Stream Name: \t\tWindow Radio\r\n"
            "Stream Address: \t127.0.0.1\r\n"
            "Stream Type: \t\taudio/mpeg\r\n"
            "Stream Genre: \t\tJazz\r\n"
            "Stream Server: \t\tIcecast 2.4.4\r\n"
            "Bitrate: \t\t128 kbps\r\n"
            "Current Song: \t\tArtist - Song\r\n"
            "Song Length: \t\t01:02:03,456\r\n"
            "Destination File: \tArtist - Song [Airwavebottler].mp3\r\n"
            "File Format: \t\tMP3\r\n"
            "\r\n"
            "Metadata Interval: \t16000 (15.63 KBytes)\r\n"
            "Metadata Received: \t1234 (1.21 KBytes)");
}

TEST(SongInfo, FileFormatAndMetadataLines) {
  struct Case {
    std::string fileName;
    int32_t metaInterval;
    std::string fileLines;      // the two file lines
    std::string intervalLine;
  };
  const Case cases[] = {
      {"2026-03-14 21-00-00 - Radio.aac", 8192,
       "Destination File: \t2026-03-14 21-00-00 - Radio.aac\r\nFile Format: \t\tAAC\r\n",
       "Metadata Interval: \t8192 (8.00 KBytes)"},
      // No extension: the label alone. No interval: 0 and "0 Byte".
      {"Radio", 0, "Destination File: \tRadio\r\nFile Format: \t\t\r\n", "Metadata Interval: \t0 (0 Byte)"},
      // The dot of a title is no extension once the name has one.
      {"(2) Mr. Big - Song.ogg", 512, "Destination File: \t(2) Mr. Big - Song.ogg\r\nFile Format: \t\tOGG\r\n",
       "Metadata Interval: \t512 (512 Bytes)"},
  };
  for (const Case& c : cases) {
    RecordingSnapshot state = Connected();
    state.FileName = c.fileName;
    state.MetaInterval = c.metaInterval;
    const std::string text = SongInfoText(state, kStart);
    EXPECT_NE(text.find(c.fileLines), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n" + c.intervalLine + "\r\n"), std::string::npos) << text;
  }
}

// An Ogg stream's identification header: its codec, rate and channels after
// the file format, in the Song Info tab, and its codec as the stream type.
TEST(SongInfo, OggCodecRateAndChannels) {
  RecordingSnapshot state = Connected();
  state.FileName = "A - One [Airwavebottler].opus";
  state.Extension = "opus";
  state.Codec = "Opus";
  state.SampleRate = 48000;
  state.Channels = 1;
  const std::string text = SongInfoText(state, kStart);
  EXPECT_NE(text.find("File Format: \t\tOPUS\r\nAudio: \t\t\tOpus, 48000 Hz, 1 channel\r\n\r\n"), std::string::npos)
      << text;
  EXPECT_EQ(StreamTypeText(state), "OPUS");
  state.Codec = "Vorbis";
  state.SampleRate = 44100;
  state.Channels = 2;
  EXPECT_EQ(AudioFormatText(state), "Vorbis, 44100 Hz, 2 channels");
  EXPECT_EQ(StreamTypeText(state), "VORBIS");
  // Without a codec (an MP3 station, an Ogg stream of another codec) no line is added.
  state.Codec = "";
  EXPECT_EQ(SongInfoText(state, kStart).find("Audio:"), std::string::npos);
}

TEST(SongGrid, NoRecordingLeavesTheGridAsItWas) {
  RecordingSnapshot state = Connected();
  state.Songs = {Song("A", "00:01:00,000")};
  state.IsConnected = false;
  EXPECT_FALSE(SongGridRows(state, kStart).has_value());
  // Connected before the first title: a grid without rows.
  state.IsConnected = true;
  state.Songs.clear();
  ASSERT_TRUE(SongGridRows(state, kStart).has_value());
  EXPECT_TRUE(SongGridRows(state, kStart)->empty());
}

TEST(SongGrid, RowsNumberedWithLengthsAndTheLastCounting) {
  RecordingSnapshot state = Connected();
  // Durations are final for all but the last, whose provisional one is not shown.
  state.Songs = {Song("First", "00:03:41,250"), Song("Zweite \xC3\x9C" "bung", "01:00:00"),
                 Song("\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F", "00:00:05,000")};
  state.SongStart = 3 * 3600000 * kMs;
  const TDateTime now = kStart + (3 * 3600000 + 65400) * kMs;
  const std::vector<SongGridRow> rows = *SongGridRows(state, now);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].title, "1. First");
  EXPECT_EQ(rows[0].length, "00:03:41");
  // A duration without a comma leaves its length empty; titles stay as they came.
  EXPECT_EQ(rows[1].title, "2. Zweite \xC3\x9C" "bung");
  EXPECT_EQ(rows[1].length, "");
  EXPECT_EQ(rows[2].title, "3. \xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F");
  EXPECT_EQ(rows[2].length, "00:01:05");
  // A second later the last row has counted on.
  EXPECT_EQ(SongGridRows(state, now + 1000 * kMs)->back().length, "00:01:06");
}

TEST(SongGrid, FileOfARowInTheFolderTheSongsWentTo) {
  RecordingSnapshot shown = Connected();
  shown.Songs = {Song("A", "00:01:00,000", "A [Airwavebottler].mp3"),
                 Song("B", "00:02:00,000", "(2) B [Airwavebottler].mp3")};
  RecordingRecord current;
  current.saveFolder = "/music";
  current.folderName = "Window Radio";
  current.startTime = shown.StartTime;
  current.recordingNumber = shown.RecordingNumber;
  current.songs = shown.Songs;

  struct Case {
    bool split, newFolder, recording;
    size_t row;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {true, true, true, 0, "/music/Window Radio/A [Airwavebottler].mp3"},
      {true, false, true, 0, "/music/A [Airwavebottler].mp3"},
      // A recording into one file names that file for every song; the folder
      // of an earlier recording is not its own.
      {false, true, false, 1, "/music/(2) B [Airwavebottler].mp3"},
      // The song still being recorded opens nothing; once the recording ended it does.
      {true, true, true, 1, std::nullopt},
      {true, true, false, 1, "/music/Window Radio/(2) B [Airwavebottler].mp3"},
      {true, true, false, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    current.splitFiles = c.split;
    current.newFolder = c.newFolder;
    EXPECT_EQ(SongFileToOpen(shown, c.row, current, c.recording), c.file)
        << c.split << c.newFolder << c.recording << c.row;
  }

  // A new recording since the grid was built: its rows are not the grid's;
  // a clock moved on by a reconnect's pause leaves them the grid's.
  RecordingRecord next = current;
  next.recordingNumber = shown.RecordingNumber + 1;
  EXPECT_EQ(SongFileToOpen(shown, 0, next, false), std::nullopt);
  RecordingRecord resumed = current;
  resumed.startTime = shown.StartTime + 1;
  EXPECT_EQ(SongFileToOpen(shown, 0, resumed, false), "/music/Window Radio/A [Airwavebottler].mp3");
  // A song whose file name is unknown opens nothing.
  RecordingSnapshot nameless = shown;
  nameless.Songs[0].FileName.clear();
  RecordingRecord namelessNow = current;
  namelessNow.songs = nameless.Songs;
  EXPECT_EQ(SongFileToOpen(nameless, 0, namelessNow, false), std::nullopt);
}
