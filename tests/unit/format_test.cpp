#include <gtest/gtest.h>

#include <cmath>

#include "text/Clock.h"
#include "text/Format.h"
#include "engine/OutputFiles.h"
#include "engine/StatisticsReport.h"
#include "engine/StreamClient.h"
#include "text/TextUtil.h"
#include "engine/StreamAddress.h"

namespace {

TEST(ConvertBytesTo, Table) {
  struct Case {
    double value;
    const char* text;
  };
  for (Case c : {Case{0, "0 Byte"}, Case{1, "1 Bytes"}, Case{1023, "1023 Bytes"}, Case{1024, "1.00 KBytes"},
                 Case{1536, "1.50 KBytes"}, Case{1152, "1.13 KBytes"}, Case{1048575, "1024.00 KBytes"},
                 Case{1048576, "1.00 MBytes"}, Case{-2048, "2.00 KBytes"}, Case{0.5, "0.5 Bytes"},
                 Case{std::ldexp(1.0, 40) * 3, "3.00 TBytes"}, Case{std::ldexp(1.0, 50), "1.00 PBytes"},
                 Case{std::ldexp(1.0, 60), "-- INF --"}, Case{NAN, "0 Byte"}})
    EXPECT_EQ(ConvertBytesTo(c.value), c.text) << c.value;
}

// Whole and fractional counts alike take the locale's separator.
TEST(ConvertBytesTo, LocaleSeparator) {
  SetDecimalSeparatorForTesting(",");
  struct Case {
    double value;
    const char* text;
  };
  for (Case c : {Case{1024, "1,00 KBytes"}, Case{1536, "1,50 KBytes"}, Case{1536.5, "1,50 KBytes"},
                 Case{1048575, "1024,00 KBytes"}, Case{1152.25, "1,13 KBytes"}, Case{0.5, "0,5 Bytes"},
                 Case{1023, "1023 Bytes"}})
    EXPECT_EQ(ConvertBytesTo(c.value), c.text) << c.value;
  SetDecimalSeparatorForTesting("");
}

TEST(ParseStreamAddress, Table) {
  struct Case {
    const char* address;
    const char* host;
    int port;
    const char* path;
    bool secure = false;
  };
  for (Case c : {Case{"radio.example:8000/live.mp3", "radio.example", 8000, "live.mp3"},
                 Case{"radio.example", "radio.example", 80, ""},
                 Case{"radio.example:8000/", "radio.example", 8000, ""},
                 Case{"http://h:1/a:b/c", "h", 1, "a:b/c"},
                 Case{"stream.h/stream", "stream.h", 80, "stream"},
                 Case{"https://radio.example/live", "radio.example", 443, "live", true},
                 Case{"https://radio.example:8443/a:b", "radio.example", 8443, "a:b", true},
                 Case{"https://radio.example", "radio.example", 443, "", true},
                 Case{"http://https://h/x", "h", 443, "x", true},
                 // Only a leading scheme counts.
                 Case{"h/https://x", "h", 80, "https://x"},
                 // A scheme is matched in any letter case.
                 Case{"HTTP://radio.example/x", "radio.example", 80, "x"},
                 Case{"Http://radio.example:8000/", "radio.example", 8000, ""},
                 Case{"HTTPS://radio.example/x", "radio.example", 443, "x", true},
                 // An IPv6 literal keeps its brackets: they are what the Host line sends.
                 Case{"[::1]:8000/live", "[::1]", 8000, "live"},
                 Case{"[2001:db8::7]/a:b", "[2001:db8::7]", 80, "a:b"},
                 Case{"https://[::1]/live", "[::1]", 443, "live", true}}) {
    const std::optional<StreamAddressParts> parts = ParseStreamAddress(c.address);
    ASSERT_TRUE(parts) << c.address;
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->port, c.port);
    EXPECT_EQ(parts->path, c.path);
    EXPECT_EQ(parts->secure, c.secure) << c.address;
  }
  // A port that is not a number gives nothing to record; so does nothing but
  // a ":" after the brackets.
  EXPECT_FALSE(ParseStreamAddress("https://other:x/y"));
  EXPECT_FALSE(ParseStreamAddress("[::1]8000/x"));
  EXPECT_FALSE(ParseStreamAddress("[::1]:/x"));
}

TEST(Explode, Table) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Explode("|", "a|b|c|"), (V{"a", "b", "c", ""}));
  EXPECT_EQ(Explode("|", ""), (V{""}));
  EXPECT_EQ(Explode("|", "a||b"), (V{"a", "", "b"}));
  EXPECT_EQ(Explode(":", "a"), (V{"a"}));
}

TEST(TimeFormats, DurationsAndIndexTimes) {
  const double minute = 1.0 / 1440;
  EXPECT_EQ(FormatDuration(3 * minute + 41.25 / 86400, true), "00:03:41,250");
  EXPECT_EQ(FormatDuration(25 * 60 * minute, false), "01:00:00") << "hours wrap at 24";
  EXPECT_EQ(FormatDuration(-2 * minute, false), "00:02:00") << "the sign is ignored";
  EXPECT_EQ(FormatIndexTime(4 * minute + 7.0 / 86400), "04:07:00");
  EXPECT_EQ(FormatIndexTime(75 * minute + 30.0 / 86400), "75:30:00");
  EXPECT_EQ(FormatIndexTime(0), "00:00:00");
  TDateTime stamp = MakeDateTime(2008, 3, 1, 18, 5, 9);
  EXPECT_EQ(FormatDateTime(stamp, ' ', '-'), "2008-03-01 18-05-09");
  EXPECT_EQ(FormatDateTime(stamp, '_', '-'), "2008-03-01_18-05-09");
}

TEST(FileNames, SanitizeAndPatterns) {
  EXPECT_EQ(SanitizeFileName("*,?:\\/%!+<>;'\"&|x"), "_______________|x");
  EXPECT_EQ(SanitizeFileName(std::string("a\0b", 3)), "a_b");
  EXPECT_EQ(SongFileNameFor("AC/DC - Thunder", "mp3"), "AC_DC - Thunder [Airwavebottler].mp3");
  EXPECT_EQ(SongFileNameFor("", "mp3"), " [Airwavebottler].mp3");
  EXPECT_EQ(FirstFileNameFor("2008-03-01 18-05-09", "Radio", "mp3"), "2008-03-01 18-05-09 - Radio.mp3");
  EXPECT_EQ(FirstFileNameFor("2008-03-01 18-05-09", "A:B", "mp3"), "2008-03-01 18-05-09 - A_B.mp3");
  EXPECT_EQ(CueFileNameFor("2008-03-01 18-05-09 - Radio.mp3"), "2008-03-01 18-05-09 - Radio.cue");
  EXPECT_EQ(CueFileNameFor("x.mp3 y.mp3"), "x y.cue");
  for (const char* dots : {".", ".."}) EXPECT_EQ(FolderNameFromStream(dots), std::string(strlen(dots), '_'));
  EXPECT_EQ(FolderNameFromStream("...x"), "...x");
}

TEST(FileNames, LongTitlesAreShortenedToFit) {
  // 255 bytes of two-byte characters: the name must fit 255 bytes with a
  // number in front, and no character may be split.
  std::string title;
  while (title.size() + 2 <= 255) title += "\xC3\xA9";
  std::string name = SongFileNameFor(title, "mpeg");
  EXPECT_LE(name.size() + std::string("(1000) ").size(), 255u);
  EXPECT_TRUE(IsValidUtf8(name));
  EXPECT_TRUE(name.ends_with(" [Airwavebottler].mpeg"));
  std::string first = FirstFileNameFor("2008-03-01 18-05-09", title, "mp3");
  EXPECT_LE(first.size() + 7, 255u);
  EXPECT_TRUE(IsValidUtf8(first));
}

TEST(StatisticsReport, DisconnectedAndConnected) {
  StreamClient.IsConnected = false;
  std::string bar0 = "[#" + std::string(50, '=') + "]";
  EXPECT_EQ(BuildStatisticsReport(), "Buffer Size: 0\r\nRead Buffer status: 0 (0%)\r\n" + bar0 +
                                         "\r\nTotal readed bytes: 0\r\nWrite status: 0 (0%)\r\n" + bar0);

  auto client = std::make_shared<TcpClient>("127.0.0.1", 1);
  client->BlockSize = 16000;
  StreamClient.SetConnection(client);
  StreamClient.IsConnected = true;
  StreamClient.BufferFill = 8000;
  StreamClient.LastWrite = 16000;
  StreamClient.MetaBytes = 33;
  StreamClient.TotalRead = 123;
  StreamClient.ReceivedBytes = 2048;
  StreamClient.SentBytes = 100;
  std::vector<std::string> lines = Explode("\r\n", BuildStatisticsReport());
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "Buffer Size: \t\t16000 (15.63 KBytes)");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Read Buffer status: \t8000 (50%)");
  EXPECT_EQ(lines[3].find('#'), 1u + 25);
  EXPECT_EQ(lines[4], "Write status: \t\t16000 (100%)");
  EXPECT_EQ(lines[5].find('#'), 1u + 50);
  EXPECT_EQ(lines[7], "MetaData Received: \t33 (33 Bytes)");
  EXPECT_EQ(lines[8], "Total readed bytes: \t123");
  EXPECT_EQ(lines[10], "Received bytes: \t2.00 KBytes");
  EXPECT_EQ(lines[11], "Sent bytes: \t\t100 Bytes");
  // 1 % and 3 % put the mark in cells 0 and 1.
  StreamClient.BufferFill = 160;
  EXPECT_EQ(Explode("\r\n", BuildStatisticsReport())[3].find('#'), 1u);
  StreamClient.BufferFill = 480;
  EXPECT_EQ(Explode("\r\n", BuildStatisticsReport())[3].find('#'), 2u);
  StreamClient.IsConnected = false;
  StreamClient.SetConnection(nullptr);
}

}  // namespace
