#include <gtest/gtest.h>

#include "engine/Handshake.h"

namespace {

using namespace std::string_literals;

TEST(Handshake, ExtensionOfContentType) {
  struct Case {
    const char* type;
    const char* extension;
  };
  for (Case c : {Case{"audio/mpeg", "mp3"}, Case{"  audio/aacp ", "aac"}, Case{"video/mpeg", "mpeg"},
                 Case{"application/ogg", "ogg"}, Case{"video/nsv", "nsv"}, Case{"audio/x-ms-wma", "wma"},
                 Case{"", "mp3"}, Case{"audio/x-unknown", "mp3"}, Case{"; codecs=opus", "mp3"},
                 // The media type counts, without its parameters and without regard to case.
                 Case{"audio/aacp; codecs=\"mp4a.40.5\"", "aac"}, Case{"video/mpeg;x=1", "mpeg"},
                 Case{"AUDIO/AAC", "aac"}, Case{"Audio/Ogg ; codecs=opus", "ogg"},
                 // Types the servers of today send for Ogg, Opus, FLAC and MP4 audio.
                 Case{"audio/ogg", "ogg"}, Case{"audio/opus", "opus"}, Case{"audio/flac", "flac"},
                 Case{"audio/mp4", "m4a"}, Case{"audio/x-m4a", "m4a"}})
    EXPECT_EQ(ExtensionOfContentType(c.type), c.extension) << c.type;
}

TEST(Handshake, StatusLines) {
  for (const char* line : {"ICY 200 OK", "HTTP/1.0 200 OK", "HTTP/1.1 200 OK", "HTTP/1.1 302 Found",
                           "xx 302 Found yy"})
    EXPECT_TRUE(IsAcceptedStatusLine(line)) << line;
  for (const char* line : {"ICY 200 OK ", "HTTP/1.0 200", "HTTP/1.1 200", "ICY 404 Resource Not Found", "",
                           "icy 200 ok", "HTTP/1.1 302 found"})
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
  EXPECT_FALSE(ParseHeaderLine("ice-audio-info: bitrate=128;samplerate=44100;channels=2").bitrateFromAudioInfo)
      << "only a line that begins with the sample rate is read";
  // A station name in Windows-1252 becomes UTF-8.
  EXPECT_EQ(ParseHeaderLine("icy-name:Caf\xE9").streamName, "Caf\xC3\xA9");
}

// A header value reaches file names, CUE sheets, playlists and the console:
// no control character of the server's may come through as one.
TEST(Handshake, ControlCharactersInValuesBecomeSpaces) {
  using Field = std::optional<std::string> HeaderLine::*;
  struct Case {
    std::string line;
    Field field;
    std::string value;
  };
  const Case cases[] = {
      {"icy-name:Evil\rFILE \"/etc/passwd\" WAVE", &HeaderLine::streamName, "Evil FILE \"/etc/passwd\" WAVE"},
      {"icy-name:\x1B]0;owned\x07Radio", &HeaderLine::streamName, " ]0;owned Radio"},  // untrimmed as ever
      {"icy-genre:Pop\nFile1=http://evil/", &HeaderLine::genre, "Pop File1=http://evil/"},
      {"icy-description:\x01Tests\x7F of\tus\x02", &HeaderLine::description, "Tests  of us"},
      {"Server:Icecast\x1B[2J", &HeaderLine::serverInfo, "Icecast [2J"},
      {"icy-notice2:SHOUTcast\r<BR>", &HeaderLine::serverInfo, "SHOUTcast <BR>"},
      {"content-type:audio/mpeg\x1Bx", &HeaderLine::contentType, "audio/mpeg x"},
      {"icy-br:128\x00k"s, &HeaderLine::bitrate, "128 k"},
      {"Location: http://other/\rSet-Cookie: x", &HeaderLine::location, "http://other/ Set-Cookie: x"},
      // C1 controls, as UTF-8 and as the undefined Windows-1252 bytes that decode to them.
      {"icy-name:A\xC2\x9B" "31mB\xC2\x85", &HeaderLine::streamName, "A 31mB "},
      {"icy-genre:A\x81\x8D\x9D" "B\x80", &HeaderLine::genre, "A   B\xE2\x82\xAC"},
      // A control character at an end is trimmed away; one inside becomes one space.
      {"icy-genre:\x1B\r\tPop\x7F\x00"s, &HeaderLine::genre, "Pop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    HeaderLine header = ParseHeaderLine(c.line);
    EXPECT_EQ(header.*c.field, c.value);
  }
  // The value in a failure's text is cleaned too.
  try {
    ParseHeaderLine("icy-metaint:12\x1B]0;x\x07");
    ADD_FAILURE() << "no error";
  } catch (const HeaderError& error) {
    EXPECT_EQ(std::string(error.what()), "Invalid icy-metaint: 12 ]0;x");
  }
}

TEST(Handshake, AudioInfo) {
  struct Case {
    const char* fields;  // after "ice-audio-info: "
    const char* bitrate;
  };
  const Case cases[] = {
      {"samplerate=44100;channels=2", "1411"},
      {"samplerate=44100;channels=1", "705"},
      {"samplerate=44100", "1411"},  // two channels unless told
      {"samplerate=44100;channels=2;bitrate=128", "128"},
      {"samplerate=48000 ; bitrate = 96 ", "96"},
      // Each field by its exact key; a bit rate that is no integer is left out.
      {"samplerate=44100;channels=2;bitrate=128.5", "1411"},
      {"samplerate=44100;channels=2;bitrate=", "1411"},
      {"samplerate=44100;channels=2;ice-bitrate=128", "1411"},
      {"samplerate=44100;ice-bitrate=fast;channels=1", "705"},
      {"samplerate=22050;ice-channels=x;quality=0.4", "705"},
      {"samplerate=44100;channels=2;bitrate=64;bitrate=x", "64"},  // the first of a key counts
      // Sizes beyond any stream stay within the 12 bytes of the field.
      {"samplerate=9223372036854775807;channels=2", "999999999999"},
      {"samplerate=9223372036854775807;channels=9223372036854775807", "999999999999"},
      {"samplerate=62500000000000;channels=1", "999999999999"},
      {"samplerate=62499999999999;channels=1", "999999999999"},
      {"samplerate=62499999999937;channels=1", "999999999998"},
      {"samplerate=44100;bitrate=99999999999999999", "999999999999"},
      {"samplerate=0;channels=0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    std::optional<std::string> bitrate;
    EXPECT_NO_THROW(bitrate = ParseHeaderLine(std::string("ice-audio-info: ") + c.fields).bitrateFromAudioInfo);
    EXPECT_EQ(bitrate, std::optional<std::string>(c.bitrate));
  }
  // The sample rate and the channel count must be whole numbers.
  for (const char* fields : {"samplerate=fast;channels=2", "samplerate=44100;channels=two", "samplerate=",
                             "samplerate=-1", "samplerate=44.1", "samplerate=99999999999999999999",
                             "samplerate=44100;channels=-2", "samplerate=44100;channels="}) {
    try {
      ParseHeaderLine(std::string("ice-audio-info: ") + fields);
      ADD_FAILURE() << fields;
    } catch (const HeaderError& error) {
      EXPECT_EQ(error.kind, HeaderError::Kind::AudioInfo) << fields;
    }
  }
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
}

TEST(Handshake, Request) {
  EXPECT_EQ(BuildStreamRequest("radio.example", "", "Agent"),
            "GET / HTTP/1.0\r\nHost: radio.example\r\nReferer: radio.example\r\nUser-Agent: Agent\r\n"
            "Accept: */*\r\nIcy-MetaData:1\r\n\r\n");
  EXPECT_EQ(BuildStreamRequest("h", "live/stream.mp3", "A").substr(0, 30), "GET /live/stream.mp3 HTTP/1.0\r");
  EXPECT_EQ(OwnUserAgent().rfind("Airwavebottler 0.7 - ", 0), 0u);
}

}  // namespace
