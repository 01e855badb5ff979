#include <gtest/gtest.h>

#include "engine/Handshake.h"

namespace {

TEST(Handshake, ExtensionOfContentType) {
  struct Case {
    const char* type;
    const char* extension;
  };
  for (Case c : {Case{"audio/mpeg", "mp3"}, Case{"  audio/aacp ", "aac"}, Case{"video/mpeg", "mpeg"},
                 Case{"application/ogg", "ogg"}, Case{"audio/mpeg; charset=utf-8", "mp3"},
                 Case{"video/nsv", "nsv"}, Case{"audio/x-ms-wma", "wma"}, Case{"", "mp3"},
                 Case{"AUDIO/AAC", "mp3"}})
    EXPECT_EQ(ExtensionOfContentType(c.type), c.extension) << c.type;
}

TEST(Handshake, StatusLines) {
  for (const char* line : {"ICY 200 OK", "HTTP/1.0 200 OK", "HTTP/1.1 200 OK", "HTTP/1.1 302 Found",
                           "xx 302 Found yy"})
    EXPECT_TRUE(IsAcceptedStatusLine(line)) << line;
  for (const char* line : {"ICY 200 OK ", "HTTP/1.0 200", "ICY 404 Resource Not Found", "", "icy 200 ok",
                           "HTTP/1.1 302 found"})
    EXPECT_FALSE(IsAcceptedStatusLine(line)) << line;
}

TEST(Handshake, HeaderLines) {
  EXPECT_EQ(ParseHeaderLine("icy-metaint:16000").metaInterval, 16000);
  EXPECT_EQ(ParseHeaderLine("icy-metaint: 8192 ").metaInterval, 8192);
  EXPECT_EQ(ParseHeaderLine("icy-metaint:0").metaInterval, 0);
  EXPECT_FALSE(ParseHeaderLine("Icy-MetaInt:16000").metaInterval) << "letter case counts";
  EXPECT_EQ(ParseHeaderLine("icy-name: Radio X").streamName, " Radio X") << "not trimmed";
  EXPECT_EQ(ParseHeaderLine("icy-name:http://radio.example/http://x").streamName, "radio.example/x");
  EXPECT_EQ(ParseHeaderLine("icy-genre: Pop ").genre, "Pop");
  EXPECT_EQ(ParseHeaderLine("icy-description:Desc icy-description:").description, "Desc");
  EXPECT_EQ(ParseHeaderLine("Server: Icecast 2.4.4").serverInfo, "Icecast 2.4.4");
  EXPECT_EQ(ParseHeaderLine("icy-notice2:SHOUTcast<BR>").serverInfo, "SHOUTcast<BR>");
  EXPECT_EQ(ParseHeaderLine("Location: http://other:8000/x").location, "http://other:8000/x");
  EXPECT_EQ(ParseHeaderLine("Content-Type: TEXT/HTML").contentType, "text/html");
  EXPECT_EQ(ParseHeaderLine("content-type:audio/mpeg").contentType, "audio/mpeg");
  EXPECT_EQ(ParseHeaderLine("icy-br:128").bitrate, "128");
  EXPECT_EQ(ParseHeaderLine("icy-br:12345678901234567").bitrate, "123456789012");
  EXPECT_EQ(ParseHeaderLine("ice-audio-info: samplerate=44100;channels=2").bitrateFromAudioInfo, "1411");
  EXPECT_EQ(ParseHeaderLine("ice-audio-info: samplerate=44100;channels=2;bitrate=128").bitrateFromAudioInfo, "128");
  EXPECT_FALSE(ParseHeaderLine("ice-audio-info: bitrate=128;samplerate=44100;channels=2").bitrateFromAudioInfo)
      << "only a line that begins with the sample rate is read";
  // A station name in Windows-1252 becomes UTF-8.
  EXPECT_EQ(ParseHeaderLine("icy-name:Caf\xE9").streamName, "Caf\xC3\xA9");
}

TEST(Handshake, UnusableValuesThrow) {
  for (const char* line : {"icy-metaint:abc", "icy-metaint:-5", "icy-metaint:99999999999", "icy-metaint:",
                           "icy-metaint:2000000"}) {
    try {
      ParseHeaderLine(line);
      ADD_FAILURE() << line;
    } catch (const HeaderError& error) {
      EXPECT_EQ(error.kind, HeaderError::Kind::MetaInterval) << line;
    }
  }
  EXPECT_THROW(ParseHeaderLine("ice-audio-info: samplerate=fast;channels=2"), HeaderError);
  EXPECT_THROW(ParseHeaderLine("ice-audio-info: samplerate=44100;channels=two"), HeaderError);
}

TEST(Handshake, Request) {
  EXPECT_EQ(BuildStreamRequest("radio.example", "", "Agent"),
            "GET / HTTP/1.0\r\nHost: radio.example\r\nReferer: radio.example\r\nUser-Agent: Agent\r\n"
            "Accept: */*\r\nIcy-MetaData:1\r\n\r\n");
  EXPECT_EQ(BuildStreamRequest("h", "live/stream.mp3", "A").substr(0, 30), "GET /live/stream.mp3 HTTP/1.0\r");
  EXPECT_EQ(OwnUserAgent().rfind("Airwavebottler 0.7 - ", 0), 0u);
}

}  // namespace
