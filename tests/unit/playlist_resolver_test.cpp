#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/Lang.h"
#include "discovery/PlaylistFile.h"
#include "discovery/PlaylistResolver.h"
#include "PlaylistServer.h"
#include "RecordingHarness.h"
#include "TempDir.h"

namespace {

using Strings = std::vector<std::string>;

TEST(PlaylistAddress, HostPortPathAndKind) {
  struct Case {
    const char* address;
    std::optional<PlaylistTarget> expected;
  };
  using K = PlaylistKind;
  const Case cases[] = {
      {"host:8000/listen.pls", PlaylistTarget{"host", "listen.pls", 8000, K::PLS}},
      {"host/radio.m3u", PlaylistTarget{"host", "radio.m3u", 80, K::M3U}},
      {"http://host/dir/list.XSPF", PlaylistTarget{"host", "dir/list.XSPF", 80, K::XSPF}},
      {"host/radio.PLS", PlaylistTarget{"host", "radio.PLS", 80, K::PLS}},
      {"host: 8002 /a.m3u", PlaylistTarget{"host", "a.m3u", 8002, K::M3U}},
      {"host:8000/a:1.pls", PlaylistTarget{"host", "a:1.pls", 8000, K::PLS}},
      // The last six characters hold two dots: the extension reads "b.pls".
      {"host/a.b.pls", std::nullopt},
      {"host/radio.mp3", std::nullopt},
      {"host/radio.m3u8", std::nullopt},
      {"host:x/a.pls", std::nullopt},
      {"host:/a.pls", std::nullopt},
      // A scheme is matched in any letter case.
      {"HTTP://host/a.pls", PlaylistTarget{"host", "a.pls", 80, K::PLS}},
      {"HTTPS://host/a.pls", PlaylistTarget{"host", "a.pls", 443, K::PLS, true}},
      {"[::1]:8000/a.pls", PlaylistTarget{"[::1]", "a.pls", 8000, K::PLS}},
      // Fetched over TLS, on 443 unless the address names a port.
      {"https://host/a.pls", PlaylistTarget{"host", "a.pls", 443, K::PLS, true}},
      {"https://host:8443/a/b.m3u", PlaylistTarget{"host", "a/b.m3u", 8443, K::M3U, true}},
      {" http://https://host/a.xspf ", PlaylistTarget{"host", "a.xspf", 443, K::XSPF, true}},
      {"https://host:/a.pls", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    std::optional<PlaylistTarget> got = ParsePlaylistAddress(c.address);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->Host, c.expected->Host);
    EXPECT_EQ(got->Path, c.expected->Path);
    EXPECT_EQ(got->Port, c.expected->Port);
    EXPECT_EQ(got->Kind, c.expected->Kind);
    EXPECT_EQ(got->Secure, c.expected->Secure);
  }
  EXPECT_TRUE(IsPlaylistAddress("host/Radio.PLS"));
  EXPECT_TRUE(IsPlaylistAddress("host/a.b.pls"));  // the start action hands it over; the resolver drops it
  EXPECT_FALSE(IsPlaylistAddress("host/radio.pls/stream"));
}

TEST(PlaylistAddress, StatusCode) {
  EXPECT_EQ(PlaylistStatusCode("HTTP/1.0 200 OK"), 200);
  EXPECT_EQ(PlaylistStatusCode("ICY 200 OK\r"), 200);
  EXPECT_EQ(PlaylistStatusCode("HTTP/1.1 400 Bad Request"), 400);
  EXPECT_EQ(PlaylistStatusCode("HTTP/1.0 200"), std::nullopt);
  EXPECT_EQ(PlaylistStatusCode("HTTP/1.0 2x0 OK"), std::nullopt);
  EXPECT_EQ(PlaylistStatusCode(""), std::nullopt);
}

TEST(PlaylistBody, AddressesByKind) {
  struct Case {
    PlaylistKind kind;
    const char* body;
    Strings expected;
  };
  using K = PlaylistKind;
  const Case cases[] = {
      {K::PLS,
       "[playlist]\r\nNumberOfEntries=2\r\nFile1=http://a:8000/\r\nTitle1=(#1) A\r\n"
       "File2=http://b:8002/x\r\nLength2=-1\r\nVersion=2\r\n",
       {"a:8000", "b:8002/x"}},
      // The scheme in any letter case; the key as written.
      {K::PLS, "File1=HTTP://a:8000/\nFile2=Http://b/x\nfile3=http://c:8002/\nFile4=http://\nFile5=http:///\n",
       {"a:8000", "b/x"}},
      {K::PLS, "  File1=http://a:8000  \n", {"a:8000"}},
      // A control character inside an address cannot end a line of the
      // settings file or of a request.
      {K::PLS, "File1=http://a:8000/x\ry\x1bz\n", {"a:8000/x y z"}},
      {K::M3U, "a:1/x\rHost: evil\n", {"a:1/x Host: evil"}},
      {K::XSPF,
       "<trackList><track><location>http://a:8000/</location></track>\n"
       "<track><location> b:8002 </location><location>c</location></track>\n"
       "<location>http://split\n</location>\n</trackList>",
       {"http://a:8000/", "b:8002"}},
      {K::XSPF, "</location><location>x\n<location></location>\n", {}},
      // A location is XML text: its entities are decoded, and what they
      // decode to cannot break a line either.
      {K::XSPF,
       "<location>http://a/x?b=1&amp;c=&lt;2&gt;&#38;d=&#x41;&apos;&quot;</location>\n"
       "<location>b/&bogus;&amp&#0;&#xD800;</location>\n<location>c/x&#13;&#10;Host: evil</location>\n",
       {"http://a/x?b=1&c=<2>&d=A'\"", "b/&bogus;&amp&#0;&#xD800;", "c/x  Host: evil"}},
      // A plain list yields its last line, with or without a line end after it.
      {K::M3U, "a:1\r\nb:2\r\n", {"b:2"}},
      {K::M3U, "a:1\r\nb:2", {"b:2"}},
      // An extended list yields every entry and its last entry once more.
      {K::M3U, "#EXTM3U\n#EXTINF:-1,One\na:1\n#EXTINF:-1,Two\nb:2\n", {"a:1", "b:2", "b:2"}},
      {K::M3U, "#EXTM3U\n#EXTINF:-1,One\na:1\n#EXTINF:-1,Two\nb:2", {"a:1", "b:2", "b:2"}},
      // An info line that ends the data is no address, unless it has no line
      // end: then it is the last line, which a list yields.
      {K::M3U, "#EXTM3U\n#EXTINF:-1,One\n", {}},
      {K::M3U, "#EXTM3U\n#EXTINF:-1,One", {"#EXTINF:-1,One"}},
      // An https stream keeps its scheme, so that it is recorded over TLS.
      {K::PLS,
       "File1=https://a:8443/\nFile2=https://b/x\nFile3=https://\nFile4=HTTPS://c/\n"
       "File5=https://d/?from=http://e/\nFile6=http://f/?to=https://g/\n",
       {"https://a:8443", "https://b/x", "https://c", "https://d/?from=e", "f/?to=https://g"}},
      {K::XSPF, "<location>https://a:8443/live</location>\n", {"https://a:8443/live"}},
      {K::M3U, "#EXTM3U\n#EXTINF:-1,One\nhttps://a/live\n", {"https://a/live", "https://a/live"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ParsePlaylistBody(c.kind, c.body), c.expected);
  }
}

// A playlist file that a desktop opens with the program: its first stream
// address, by its extension or else its content.
TEST(PlaylistFile, FirstAddressByExtensionOrContent) {
  TempDir folder;
  std::string many;
  for (int i = 1; i <= 150; ++i) many += "File" + std::to_string(i) + "=http://s" + std::to_string(i) + ":80/\n";
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> address;
    const char* problem;  // after "PATH: "
  };
  const Case cases[] = {
      {"listen.pls", "[playlist]\r\nFile1=http://a:8000/\r\nFile2=http://b:8002/x\r\n", "a:8000", ""},
      {"LISTEN.PLS", "[playlist]\nFile1=https://a/live\n", "https://a/live", ""},
      {"many.pls", "[playlist]\n" + many, "s1:80", ""},
      {"list.m3u", "#EXTM3U\n#EXTINF:-1,One\nhttp://a:1/x\n#EXTINF:-1,Two\nhttp://b:2/\n", "http://a:1/x", ""},
      {"plain.m3u", "http://a:1/\nhttp://b:2/", "http://b:2/", ""},  // as a plain list from a server
      {"empty.m3u", "#EXTM3U\n", std::nullopt, "No stream address was found in the playlist."},
      {"list.xspf", "<?xml version=\"1.0\"?>\n<playlist>\n<location>http://a:8000/</location>\n</playlist>\n",
       "http://a:8000/", ""},
      {"download", "\xEF\xBB\xBF  [playlist]\nFile1=http://a:8000/\n", "a:8000", ""},
      {"download.txt", "#EXTM3U\n#EXTINF:-1,One\nhttp://a:1/\n", "http://a:1/", ""},
      {"song.mp3", std::string("ID3\x03\0\0\0\0\0\0http://a:1/\n", 22), std::nullopt,
       "not a .pls, .m3u or .xspf playlist."},
      {"empty.pls", "[playlist]\nNumberOfEntries=0\n", std::nullopt, "No stream address was found in the playlist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    WriteTestFile(path, c.content);
    const PlaylistFileAddress found = FirstAddressOfPlaylistFile(path);
    EXPECT_EQ(found.address, c.address);
    EXPECT_EQ(found.problem, *c.problem ? path + ": " + c.problem : "");
  }
  // A FIFO is refused unread, never waited on; a missing file is named.
  const std::string fifo = folder / "fifo.pls";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(FirstAddressOfPlaylistFile(fifo).problem, fifo + ": Invalid argument.");
  EXPECT_EQ(FirstAddressOfPlaylistFile(folder / "gone.pls").problem, folder / "gone.pls" + ": No such file or directory.");
}

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFrontEnd(&frontEnd);
    Lang.PlaylistNotFetched = "The playlist could not be fetched.";
  }
  void TearDown() override {
    // Never leave a worker behind for the next test.
    EXPECT_TRUE(WaitForResolver());
    InstallFrontEnd(nullptr);
    Lang.PlaylistNotFetched = "";
  }

  bool WaitForResolver() {
    return RunUntilPolled(frontEnd,
                          [] { return CurrentResolver == nullptr && RunningResolverWorkers() == 0; });
  }

  std::string Address(const std::string& path, int port = 0) {
    return "http://127.0.0.1:" + std::to_string(port ? port : server.Port()) + "/" + path;
  }

  TestFrontEnd frontEnd;
  CannedHttpServer server;
};

constexpr const char* kTwoEntries =
    "[playlist]\r\nFile1=http://a:8000/\r\nTitle1=A\r\nFile2=http://b:8002/x\r\nVersion=2\r\n";

TEST_F(ResolverTest, ResolvesThroughTheServerAndPressesStart) {
  struct Case {
    const char* path;
    std::string answer;  // empty: nothing listens on the port
    Strings added;
    Strings console;
    bool stall = false;  // the server holds the connection open after the answer
  };
  const std::string m3u = "#EXTM3U\r\n#EXTINF:-1,One\r\na:1\r\n#EXTINF:-1,Two\r\nb:2";
  const Case cases[] = {
      {"two.pls", HttpAnswer("HTTP/1.0 200 OK", kTwoEntries), {"a:8000", "b:8002/x"}, {}},
      {"icy.pls", HttpAnswer("ICY 200 OK", kTwoEntries), {"a:8000", "b:8002/x"}, {}},
      {"upper.pls", HttpAnswer("HTTP/1.0 200 OK", "File1=HTTP://a:8000/\r\n"), {"a:8000"}, {}},
      {"list.xspf",
       HttpAnswer("HTTP/1.1 200 OK", "<track><location>http://a:8000/</location></track>\n"),
       {"a:8000/"}, {}},
      {"plain.m3u", HttpAnswer("HTTP/1.0 200 OK", "a:1\r\nb:2\r\n"), {"b:2"}, {}},
      {"plain-open.m3u", HttpAnswer("HTTP/1.0 200 OK", "a:1\r\nb:2"), {"b:2"}, {}},
      {"ext.m3u", HttpAnswer("HTTP/1.0 200 OK", m3u + "\r\n"), {"a:1", "b:2", "b:2"}, {}},
      {"ext-open.m3u", HttpAnswer("HTTP/1.0 200 OK", m3u), {"a:1", "b:2", "b:2"}, {}},
      {"info-open.m3u", HttpAnswer("HTTP/1.0 200 OK", "#EXTM3U\r\n#EXTINF:-1,One"), {"#EXTINF:-1,One"}, {}},
      // A server that keeps the connection open: the read time-out ends the
      // body as its end would, and what came stands, the last line included.
      {"plain-stall.m3u", "HTTP/1.0 200 OK\r\n\r\na:1\r\nb:2\r\n", {"b:2"}, {}, true},
      {"ext-stall.m3u", "HTTP/1.0 200 OK\r\n\r\n#EXTM3U\r\n#EXTINF:-1,One\r\na:1\r\n#EXTINF:-1,Two\r\n",
       {"a:1"}, {}, true},
      // ... also when the last line has no line end: it waits in the buffer.
      {"plain-stall-open.m3u", "HTTP/1.0 200 OK\r\n\r\na:1\r\nb:2", {"b:2"}, {}, true},
      {"ext-stall-open.m3u", "HTTP/1.0 200 OK\r\n\r\n" + m3u, {"a:1", "b:2", "b:2"}, {}, true},
      {"pls-stall-open.pls", "HTTP/1.0 200 OK\r\n\r\n[playlist]\r\nFile1=http://a:8000/\r\nFile2=http://b:8002/x",
       {"a:8000", "b:8002/x"}, {}, true},
      {"missing.pls", HttpAnswer("HTTP/1.0 400 Bad Request", kTwoEntries), {},
       {"Playlist doesn't exists!"}},
      {"broken.pls", HttpAnswer("HTTP/1.0 500 Internal Server Error", kTwoEntries), {},
       {"Internal server error"}},
      // Any other answer without an address says so.
      {"noreason.pls", HttpAnswer("HTTP/1.0 200", kTwoEntries), {}, {"The playlist could not be fetched."}},
      {"notfound.pls", HttpAnswer("HTTP/1.0 404 Not Found", kTwoEntries), {}, {"The playlist could not be fetched."}},
      {"headers-only.pls", "HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n", {}, {"The playlist could not be fetched."}},
      {"empty.pls", HttpAnswer("HTTP/1.0 200 OK", "[playlist]\r\nNumberOfEntries=0\r\n"), {},
       {"The playlist could not be fetched."}},
      // Nothing listens: no address, and why.
      {"refused.pls", "", {}, {"Connection refused."}},
  };
  const int refusedPort = UnusedPort();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    frontEnd.addedAddresses.clear();
    frontEnd.console.clear();
    frontEnd.startPresses = 0;
    bool freeAtStart = false;
    size_t addedAtStart = 0;
    frontEnd.onStart = [&] {
      freeAtStart = CurrentResolver == nullptr;
      addedAtStart = frontEnd.addedAddresses.size();
    };
    if (!c.answer.empty()) server.Serve(c.path, {c.answer, c.stall});

    ASSERT_TRUE(StartPlaylistResolver(Address(c.path, c.answer.empty() ? refusedPort : 0)));
    ASSERT_TRUE(WaitForResolver());

    EXPECT_EQ(frontEnd.addedAddresses, c.added);
    EXPECT_EQ(frontEnd.console, c.console);
    EXPECT_EQ(frontEnd.startPresses, c.added.empty() ? 0 : 1);
    if (!c.added.empty()) {
      // Start comes after every address, with the resolver gone, so that the
      // start action may resolve again.
      EXPECT_TRUE(freeAtStart);
      EXPECT_EQ(addedAtStart, c.added.size());
    }
  }
}

TEST_F(ResolverTest, SendsOneHttp10Request) {
  server.Serve("radio/two.pls", {HttpAnswer("HTTP/1.0 200 OK", kTwoEntries)});
  ASSERT_TRUE(StartPlaylistResolver(Address("radio/two.pls")));
  ASSERT_TRUE(WaitForResolver());
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "GET /radio/two.pls HTTP/1.0\r\n"
            "Host: 127.0.0.1\r\n"
            "Referer: http://127.0.0.1\r\n"
            "Accept: */*\r\n"
            "User-Agent: Airwavebottler 0.7.1.9\r\n"
            "\r\n");
}

TEST_F(ResolverTest, OneResolutionAtATimeAndAStallKeepsWhatCame) {
  // The body stops after one entry without closing: the read time-out ends it.
  server.Serve("stall.pls",
               {"HTTP/1.0 200 OK\r\n\r\n[playlist]\r\nFile1=http://a:8000/\r\n", true});
  server.Serve("two.pls", {HttpAnswer("HTTP/1.0 200 OK", kTwoEntries)});

  ASSERT_TRUE(StartPlaylistResolver(Address("stall.pls")));
  ASSERT_TRUE(CurrentResolver && CurrentResolver->Busy);
  EXPECT_FALSE(StartPlaylistResolver(Address("two.pls")));
  ASSERT_TRUE(WaitForResolver());
  EXPECT_EQ(frontEnd.addedAddresses, Strings{"a:8000"});
  EXPECT_EQ(frontEnd.startPresses, 1);
  EXPECT_EQ(server.Requests().size(), 1u);

  // Once it has finished, the next one runs.
  ASSERT_TRUE(StartPlaylistResolver(Address("two.pls")));
  ASSERT_TRUE(WaitForResolver());
  EXPECT_EQ(frontEnd.addedAddresses, (Strings{"a:8000", "a:8000", "b:8002/x"}));
}

// A playlist without end: reading stops after kMaxPlaylistBodyBytes, and of
// the addresses found only the last kMaxPlaylistAddresses are kept.
TEST_F(ResolverTest, EndlessPlaylistIsReadOnlyInPart) {
  auto host = [](uint64_t index) { return "h" + std::to_string(1'000'000'000 + index) + ":80"; };
  struct Case {
    const char* path;
    std::function<std::string(uint64_t)> piece;
    uint64_t pieces;  // over 250 MiB in all
    bool everyPieceAnAddress;
  };
  const Case cases[] = {
      {"endless.pls", [&](uint64_t i) { return "File" + std::to_string(i) + "=http://" + host(i) + "/\n"; },
       8'000'000, true},
      {"endless.m3u", [&](uint64_t i) { return host(i) + "\r\n"; }, 16'000'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    frontEnd.addedAddresses.clear();
    const uint64_t sentBefore = server.BytesSent();
    server.Serve(c.path, {"HTTP/1.0 200 OK\r\n\r\n", false, c.piece, c.pieces});
    ASSERT_TRUE(StartPlaylistResolver(Address(c.path)));
    ASSERT_TRUE(WaitForResolver());
    // What the socket buffers held beside the part read is far below the whole.
    EXPECT_LT(server.BytesSent() - sentBefore, c.pieces * c.piece(0).size() / 2) << "the reading did not stop";

    const Strings& added = frontEnd.addedAddresses;
    ASSERT_FALSE(added.empty());
    // The entry read last, found by its number, lies at the limit.
    const uint64_t last = std::stoull(added.back().substr(1)) - 1'000'000'000;
    const uint64_t readUpTo = (last + 1) * c.piece(last).size();
    EXPECT_LE(readUpTo, 2 * kMaxPlaylistBodyBytes);
    EXPECT_GE(readUpTo, kMaxPlaylistBodyBytes / 2);
    if (c.everyPieceAnAddress) {
      ASSERT_EQ(added.size(), kMaxPlaylistAddresses);
      for (size_t i = 0; i < added.size(); ++i)
        EXPECT_EQ(added[i], host(last - (added.size() - 1) + i)) << i;
    } else {
      EXPECT_EQ(added, Strings{host(last)});
    }
  }
}

TEST_F(ResolverTest, DroppedAddressFreesTheResolverWithoutConnecting) {
  EXPECT_FALSE(StartPlaylistResolver(Address("a.b.pls")));
  EXPECT_FALSE(StartPlaylistResolver("127.0.0.1:port/radio.pls"));
  EXPECT_EQ(CurrentResolver, nullptr);
  EXPECT_TRUE(server.Requests().empty());
  frontEnd.RunPending();
  EXPECT_TRUE(frontEnd.addedAddresses.empty());
  EXPECT_EQ(frontEnd.console, (Strings{"The playlist could not be fetched.", "The playlist could not be fetched."}));
}

TEST_F(ResolverTest, CancelEndsAStalledResolutionAtOnceAndDropsItsResult) {
  // One entry, then nothing: without the cancel the read time-out would end
  // it and add the entry.
  server.Serve("stall.pls", {"HTTP/1.0 200 OK\r\n\r\n[playlist]\r\nFile1=http://a:8000/\r\n", true});
  ASSERT_TRUE(StartPlaylistResolver(Address("stall.pls")));
  ASSERT_TRUE(server.WaitForAnswers(1));
  const auto cancelled = std::chrono::steady_clock::now();
  CancelPlaylistResolution();
  EXPECT_FALSE(PlaylistResolutionRunning());
  ASSERT_TRUE(WaitForResolver());
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(1500));
  EXPECT_TRUE(frontEnd.addedAddresses.empty());
  EXPECT_EQ(frontEnd.startPresses, 0);
  // The next resolution is not refused.
  server.Serve("two.pls", {HttpAnswer("HTTP/1.0 200 OK", kTwoEntries)});
  ASSERT_TRUE(StartPlaylistResolver(Address("two.pls")));
  ASSERT_TRUE(WaitForResolver());
  EXPECT_EQ(frontEnd.addedAddresses, (Strings{"a:8000", "b:8002/x"}));
}

}  // namespace
