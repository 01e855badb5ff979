// The windows' displays as functions of state: the console line's scroller,
// the scheduler's start test, the status labels and the tray hint, and the
// station search pane's status line.

#include <gtest/gtest.h>

#include "config/Lang.h"
#include "display/ConsoleLine.h"
#include "display/Schedule.h"
#include "display/StationSearchTexts.h"
#include "display/StatusTexts.h"
#include "text/TextUtil.h"

namespace {

std::string Repeat(std::string_view unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

// Runs the scroller until it rests; the labels it showed on the way.
std::vector<std::string> ScrollToRest(ConsoleLine& line) {
  std::vector<std::string> shown;
  for (int i = 0; i < 1000; ++i) {
    ConsoleLine::Step step = line.Move();
    if (step.setLabel) shown.push_back(step.label);
    if (step.waitTimerOn) return shown;
  }
  ADD_FAILURE() << "the scroller never rested";
  return shown;
}

TEST(ConsoleLine, ShortTextsStandLongOnesScrollByCharacters) {
  ConsoleLine line;
  // 50 characters stand; the scroller stops.
  ConsoleLine::Step step = line.SetMessage(Repeat("a", 50));
  EXPECT_TRUE(step.setLabel);
  EXPECT_EQ(step.label, Repeat("a", 50));
  EXPECT_FALSE(step.moveTimerOn);
  EXPECT_FALSE(line.Move().setLabel);

  // 51 get a leading space (52) and scroll: from position 1 the text rests at
  // position 4, showing characters 4 to 52.
  std::string text51 = "0123456789" + Repeat("x", 40) + "Z";
  step = line.SetMessage(text51);
  EXPECT_FALSE(step.setLabel);
  EXPECT_TRUE(step.moveTimerOn);
  EXPECT_EQ(line.Length(), 52);
  std::vector<std::string> shown = ScrollToRest(line);
  EXPECT_EQ(line.ScrollPos(), 4);
  EXPECT_FALSE(line.ScrollForward());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), std::string(" " + text51).substr(3));
  // After the rest it runs back to the start, where it rests again with the
  // first 50 characters.
  EXPECT_TRUE(line.EndWait().moveTimerOn);
  shown = ScrollToRest(line);
  EXPECT_EQ(line.ScrollPos(), 1);
  EXPECT_TRUE(line.ScrollForward());
  EXPECT_EQ(shown.back(), std::string(" " + text51).substr(0, 50));
}

TEST(ConsoleLine, CountsCharactersOfUtf8TextNeverBytes) {
  ConsoleLine line;
  // 50 characters of two bytes each stand whole.
  const std::string fifty = Repeat("\xC3\xB3", 50);  // ó
  EXPECT_TRUE(line.SetMessage(fifty).setLabel);
  EXPECT_EQ(line.Length(), 50);
  // A long Cyrillic title scrolls in whole characters: every label is valid
  // UTF-8 of at most 50 characters.
  const std::string title = Repeat("\xD0\x9F\xD1\x80\xD0\xB8", 30);  // "При" x 30: 90 characters
  line.SetMessage(title);
  EXPECT_EQ(line.Length(), 91);
  for (int i = 0; i < 100; ++i) {
    ConsoleLine::Step step = line.Move();
    if (!step.setLabel) continue;
    EXPECT_TRUE(IsValidUtf8(step.label));
    EXPECT_LE(DecodeUtf8(step.label).size(), 50u);
    if (step.waitTimerOn) line.EndWait();
  }
  // The position survives a new message.
  const int position = line.ScrollPos();
  line.SetMessage(title + "!");
  EXPECT_EQ(line.ScrollPos(), position);
}

TEST(ScheduleDue, Table) {
  ScheduleSettings once;
  once.startYear = 2026;
  once.startMonth = 12;
  once.startDay = 21;
  once.startHour = 18;
  once.startMinute = 10;
  once.startSecond = 30;
  once.radioAddress = "radio.example:8000/live";
  ScheduleSettings daily = once;
  daily.dailyRecord = true;
  ScheduleSettings blank = once;
  blank.radioAddress = "  ";
  auto at = [](int y, int mo, int d, int h, int mi, int s) { return DateTimeParts{y, mo, d, h, mi, s, 0}; };
  struct Case {
    const char* what;
    const ScheduleSettings& schedule;
    DateTimeParts now;
    bool due;
  };
  const Case cases[] = {
      {"before the start second", once, at(2026, 12, 21, 18, 10, 29), false},
      {"at the start second", once, at(2026, 12, 21, 18, 10, 30), true},
      {"later in the start minute", once, at(2026, 12, 21, 18, 10, 59), true},
      {"the next minute", once, at(2026, 12, 21, 18, 11, 0), false},
      {"another hour", once, at(2026, 12, 21, 19, 10, 30), false},
      {"another day, once", once, at(2026, 12, 22, 18, 10, 30), false},
      {"another month", once, at(2026, 11, 21, 18, 10, 30), false},
      {"another year", once, at(2027, 12, 21, 18, 10, 30), false},
      {"another day, daily", daily, at(2027, 3, 5, 18, 10, 45), true},
      {"daily, wrong minute", daily, at(2027, 3, 5, 18, 9, 45), false},
      {"no address", blank, at(2026, 12, 21, 18, 10, 30), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ScheduleDue(c.schedule, c.now), c.due) << c.what;
}

TEST(StatusTexts, LabelsAndTrayHint) {
  Lang.CurrentSong = "Current Song:";
  Lang.Time = "Time:";
  constexpr double kSecond = 1.0 / 86400.0;
  RecordingSnapshot state;
  state.IsConnected = true;
  state.Extension = "mp3";
  state.Bitrate = "128";
  state.StartTime = 1000.0;
  state.SongStart = 60 * kSecond;
  const TDateTime now = state.StartTime + (25 * 3600 + 125.25) * kSecond;
  EXPECT_EQ(StreamTypeText(state), "MP3");
  EXPECT_EQ(BitrateText(state), "128Kbps");
  // The rip time wraps after 24 hours.
  EXPECT_EQ(RipTimeText(state, now), "01:02:05");
  // Recording without songs: the idle hint.
  EXPECT_EQ(TrayHint(state, now), "Airwavebottler 0.7.1.9");
  state.Songs.push_back({"A - One", "", ""});
  state.Songs.push_back({"Sigur R\xC3\xB3s - Hopp\xC3\xADpolla", "", ""});
  EXPECT_EQ(TrayHint(state, now),
            "[Ripping]\r\n\r\nCurrent Song: Sigur R\xC3\xB3s - Hopp\xC3\xADpolla\r\nTime: 01:01:05,250");
  state.IsConnected = false;
  EXPECT_EQ(TrayHint(state, now), "Airwavebottler 0.7.1.9");
}

TEST(StatusTexts, PlatformHintBreaksLinesAndCutsAtACharacter) {
  EXPECT_EQ(PlatformHint("[Ripping]\r\n\r\nA\r\nB", 100), "[Ripping]\n\nA\nB");
  const std::string hint = Repeat("\xC3\xB3", 10);
  const std::string cut = PlatformHint(hint, 6);
  EXPECT_TRUE(IsValidUtf8(cut));
  EXPECT_EQ(DecodeUtf8(cut).size(), 6u);
  EXPECT_EQ(cut, Repeat("\xC3\xB3", 5) + "\u2026");
}

TEST(StatusTexts, RecordingEndNoticeKeepsItsTwoLinesAndNoMarkup) {
  EXPECT_EQ(RecordingEndNoticeText({"Jazz FM", "Connection refused."}), "Jazz FM\nConnection refused.");
  // A station's name cannot add lines or markup; an 8-bit name is read as Windows-1252.
  EXPECT_EQ(RecordingEndNoticeText({"<a href=\"http://x/\">Evil</a>\nRadio\x1b[2J", "Disk <full>"}),
            "\u2039a href=\"http://x/\"\u203AEvil\u2039/a\u203A Radio [2J\nDisk \u2039full\u203A");
  EXPECT_EQ(RecordingEndNoticeText({"Caf\xE9", "r"}), "Caf\u00E9\nr");
}

TEST(StationSearchTexts, ResultLineCountsFromThePagesStart) {
  Lang = TLang{};
  Lang.StationsShown = "Stations {first} to {last}";
  Lang.StationsLeftOut = "({n} left out)";
  Lang.NoStationFound = "None.";
  Lang.NoMoreStations = "No more.";
  Lang.DirectoryAnswerUnreadable = "Unreadable.";
  StationSearchResult three;
  three.Stations.resize(3);
  StationSearchResult none;
  StationSearchResult skipped = three;
  skipped.Skipped = 2;
  StationSearchResult broken;
  broken.Failure = DirectoryFailure::TooDeep;
  broken.Error = "JSON nested too deeply";
  struct Case {
    const char* what;
    const StationSearchResult& result;
    int32_t offset;
    const char* expected;
  } cases[] = {
      {"first page", three, 0, "Stations 1 to 3"},
      {"a later page", three, 100, "Stations 101 to 103"},
      {"entries left out", skipped, 0, "Stations 1 to 3 (2 left out)"},
      {"nothing found", none, 0, "None."},
      {"past the last page", none, 200, "No more."},
      {"a failure, whatever the page", broken, 100, "Unreadable."},
  };
  for (const Case& c : cases) EXPECT_EQ(StationResultText(c.result, c.offset), c.expected) << c.what;
  Lang = TLang{};
}

TEST(StationSearchTexts, FailuresAndStationsThatCannotBeRecorded) {
  Lang = TLang{};
  Lang.DirectoryServerInvalid = "Bad server.";
  Lang.DirectoryAnswerUnreadable = "Unreadable.";
  Lang.StationIsHls = "HLS.";
  Lang.StationUnusable = "Unusable.";
  Lang.StationAsking = "Asking {server}...";
  EXPECT_EQ(DirectoryFailureText(DirectoryFailure::BadSetting), "Bad server.");
  for (DirectoryFailure unreadable : {DirectoryFailure::NotJson, DirectoryFailure::TooDeep, DirectoryFailure::WrongShape})
    EXPECT_EQ(DirectoryFailureText(unreadable), "Unreadable.");
  EXPECT_EQ(DirectoryFailureText(DirectoryFailure::Cancelled), "") << "a cancel is no failure to show";
  EXPECT_EQ(StationNotRecordableText(StationAddressKind::Hls), "HLS.");
  EXPECT_EQ(StationNotRecordableText(StationAddressKind::Unusable), "Unusable.");
  EXPECT_EQ(StationNotRecordableText(StationAddressKind::Playlist), "");
  EXPECT_EQ(StationAskingText("mirror.example.org:8443"), "Asking mirror.example.org:8443...");
  Lang = TLang{};
}

}  // namespace
