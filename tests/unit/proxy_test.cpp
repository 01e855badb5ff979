// Connections through an HTTP proxy, as the environment names it: the rules
// of no_proxy and of a proxy's address, plain requests in absolute form and
// https through a CONNECT tunnel with the certificate checked end to end,
// the proxy's credentials, failures that name the proxy but never its
// password, and every kind of request the programs make (a stream, a
// playlist, a directory page, the Radio Browser) through the test proxy.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DirectoryServer.h"
#include "ErrorText.h"
#include "IcyServer.h"
#include "PlaylistServer.h"
#include "RadioBrowserTestServer.h"
#include "RecordingHarness.h"
#include "TempDir.h"
#include "TestProxy.h"
#include "TlsTestServer.h"
#include "config/Settings.h"
#include "discovery/PlaylistResolver.h"
#include "discovery/RadioBrowser.h"
#include "discovery/WebFetch.h"
#include "engine/StreamClient.h"
#include "net/Proxy.h"
#include "net/TcpClient.h"
#include "net/TlsSession.h"
#include "text/TextUtil.h"

namespace {

TEST(NoProxy, HostsDomainsAddressesAndTheStar) {
  struct Case {
    const char* noProxy;
    const char* host;
    bool direct;
  };
  const Case cases[] = {
      {"", "example.org", false},
      {"example.org", "example.org", true},
      {"example.org", "www.example.org", true},
      {".example.org", "example.org", true},
      {".example.org", "radio.www.example.org", true},
      {"example.org", "myexample.org", false},
      {"www.example.org", "example.org", false},
      {"EXAMPLE.org.", "Radio.Example.ORG.", true},
      {"other.net, example.org", "example.org", true},
      {"other.net,,example.org", "example.org", true},
      {"other.net example.org", "example.org", true},
      {"*", "anything.at.all", true},
      {"*", "10.1.2.3", true},
      {"*.example.org", "www.example.org", false},  // "*" counts only alone
      {"other.net,*", "example.org", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.0/8", "127.200.0.1", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"192.168.1.0/24", "192.168.1.77", true},
      {"192.168.1.0/33", "192.168.1.77", false},
      {"127.0.0.0/8", "localhost", false},  // a name is no address
      {"::1", "[::1]", true},
      {"[::1]", "::1", true},
      {"fd00::/8", "[fd12:3456::1]", true},
      {"fd00::/8", "[fe80::1]", false},
      {"example.org", "[::1]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.noProxy) + " / " + c.host);
    EXPECT_EQ(NoProxyMatches(c.noProxy, c.host), c.direct);
  }
}

TEST(ProxyUrl, PartsDefaultsAndCredentials) {
  struct Case {
    const char* url;
    std::string host;
    int port;
    bool credentials;
    std::string user;
    std::string password;
  };
  const Case cases[] = {
      {"proxy.example:3128", "proxy.example", 3128, false, "", ""},
      {"http://proxy.example", "proxy.example", 1080, false, "", ""},
      {"HTTP://proxy.example:8080/", "proxy.example", 8080, false, "", ""},
      {" http://10.0.0.1:3128/path?x#y ", "10.0.0.1", 3128, false, "", ""},
      {"http://[::1]:3128", "[::1]", 3128, false, "", ""},
      {"http://[::1]", "[::1]", 1080, false, "", ""},
      {"http://user:pass@proxy:1", "proxy", 1, true, "user", "pass"},
      {"http://us%20er:p%3Aa%40ss@proxy:1", "proxy", 1, true, "us er", "p:a@ss"},
      {"http://user@proxy:1", "proxy", 1, true, "user", ""},
      {"http://a@b:c@proxy:1", "proxy", 1, true, "a@b", "c"},  // the last "@" ends the credentials
      {"http://user:%zz@proxy:1", "proxy", 1, true, "user", "%zz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<ProxyServer> proxy = ParseProxyUrl(c.url);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->host, c.host);
    EXPECT_EQ(proxy->port, c.port);
    EXPECT_EQ(proxy->hasCredentials, c.credentials);
    EXPECT_EQ(proxy->user, c.user);
    EXPECT_EQ(proxy->password, c.password);
    EXPECT_EQ(proxy->Text(), c.host + ":" + std::to_string(c.port));
  }
  EXPECT_FALSE(ParseProxyUrl(""));
  EXPECT_FALSE(ParseProxyUrl("  "));

  // What cannot be used is refused with a reason that repeats nothing of the setting.
  const std::map<std::string, std::string> refused = {
      {"socks5://user:secret@proxy:1080", "The proxy setting is not usable: only http:// proxies are supported."},
      {"https://user:secret@proxy:443", "The proxy setting is not usable: only http:// proxies are supported."},
      {"http://user:secret@", "The proxy setting is not usable: it names no host."},
      {"http://user:secret@proxy:0", "The proxy setting is not usable: its port is not a number from 1 to 65535."},
      {"http://user:secret@proxy:70000", "The proxy setting is not usable: its port is not a number from 1 to 65535."},
      {"http://user:secret@proxy:80x", "The proxy setting is not usable: its port is not a number from 1 to 65535."},
  };
  for (const auto& [url, reason] : refused) {
    SCOPED_TRACE(url);
    EXPECT_EQ(ErrorOf([&] { ParseProxyUrl(url); }), reason);
  }
}

TEST(ProxyEnvironment, ReadAsCurlReadsIt) {
  using Variables = std::map<std::string, std::string>;
  struct Case {
    Variables variables;
    std::string http, https, noProxy;
  };
  const Case cases[] = {
      {{}, "", "", ""},
      {{{"http_proxy", "a:1"}, {"https_proxy", "b:2"}, {"no_proxy", "c"}}, "a:1", "b:2", "c"},
      // HTTP_PROXY may come from a request's "Proxy:" header (CGI): never read.
      {{{"HTTP_PROXY", "a:1"}}, "", "", ""},
      {{{"HTTPS_PROXY", "b:2"}, {"NO_PROXY", "c"}}, "", "b:2", "c"},
      {{{"https_proxy", "small:1"}, {"HTTPS_PROXY", "big:2"}, {"no_proxy", "small"}, {"NO_PROXY", "big"}},
       "", "small:1", "small"},
      {{{"https_proxy", ""}, {"HTTPS_PROXY", "big:2"}}, "", "big:2", ""},
  };
  for (const Case& c : cases) {
    ProxyEnvironment environment = ProxyEnvironmentFrom([&](const char* name) -> const char* {
      auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    });
    EXPECT_EQ(environment.http, c.http);
    EXPECT_EQ(environment.https, c.https);
    EXPECT_EQ(environment.noProxy, c.noProxy);
  }
}

TEST(ProxyRequest, AbsoluteTargetAndTheProxysCredentials) {
  ProxyServer plain{"proxy", 3128, "", "", false};
  ProxyServer withCredentials{"proxy", 3128, "Aladdin", "open sesame", true};
  EXPECT_EQ(ProxiedRequest("GET /live HTTP/1.0\r\nHost: a\r\n\r\n", "a", 8000, plain),
            "GET http://a:8000/live HTTP/1.0\r\nHost: a\r\n\r\n");
  EXPECT_EQ(ProxiedRequest("GET / HTTP/1.0\r\n\r\n", "a", 80, plain), "GET http://a/ HTTP/1.0\r\n\r\n");
  EXPECT_EQ(ProxiedRequest("GET /x HTTP/1.0\r\n\r\n", "::1", 8000, plain), "GET http://[::1]:8000/x HTTP/1.0\r\n\r\n");
  EXPECT_EQ(ProxiedRequest("GET /x HTTP/1.0\r\nHost: a\r\n\r\n", "a", 80, withCredentials),
            "GET http://a/x HTTP/1.0\r\nProxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\nHost: a\r\n\r\n");
  EXPECT_EQ(ProxyAuthorizationLine(ProxyServer{"p", 1, "a", "", true}), "Proxy-Authorization: Basic YTo=\r\n");
  EXPECT_EQ(ProxyAuthorizationLine(ProxyServer{"p", 1, "ab", "", true}), "Proxy-Authorization: Basic YWI6\r\n");
  EXPECT_EQ(ProxyAuthorizationLine(plain), "");
}

// Connections through the test proxy, with the engine's front end and
// short time-outs; every proxy setting is gone afterwards.
class ProxyTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ca.WriteCertificate(caFile);
    SetExtraCaFile(caFile);
    SetDirectoryTimeoutsForTesting({2000, 2000, 10000});
  }
  void TearDown() override {
    EngineTest::TearDown();
    SetProxyEnvironmentForTesting(std::nullopt);
    SetExtraCaFile(std::nullopt);
    SetDirectoryTimeoutsForTesting({});
    ResetDirectoryServer();
    Settings.RadioBrowserServer = "";
  }

  void UseProxies(std::string http, std::string https, std::string noProxy = "") {
    SetProxyEnvironmentForTesting(ProxyEnvironment{std::move(http), std::move(https), std::move(noProxy)});
  }

  static std::string FirstLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

  TestProxy proxy;
  TempDir certificates;
  std::string caFile = certificates / "ca.pem";
  TestCa ca;
};

TEST_F(ProxyTest, HttpsGoesThroughATunnelWithTheCertificateCheckedEndToEnd) {
  proxy.RequireCredentials("us er", "p:w");
  // The http proxy is not the one for https.
  UseProxies("http://127.0.0.1:" + std::to_string(UnusedPort()), proxy.Url("us%20er:p%3Aw"));
  std::string received;
  TlsTestServer server(ca.Issue({"127.0.0.1"}), [&](TlsServerConnection& connection) {
    connection.ReceiveUntil("\r\n\r\n", &received);
    connection.Send("HTTP/1.0 200 OK\r\n\r\nthrough");
  });
  TcpClient client("127.0.0.1", server.Port(), Transport::Tls);
  client.Connect();
  ASSERT_TRUE(client.Proxy());
  const std::string request = "GET /x HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  EXPECT_EQ(client.WriteRequest(request), request.size());
  EXPECT_EQ(client.ReadLine(), "HTTP/1.0 200 OK");
  EXPECT_EQ(client.ReadLine(), "");
  EXPECT_EQ(client.ReadString(7), "through");
  EXPECT_EQ(server.Join(), "");
  // Inside the tunnel the request is the server's own, without the proxy's credentials.
  EXPECT_EQ(received, request);
  const std::string authority = "127.0.0.1:" + std::to_string(server.Port());
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0], "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                                     "\r\nProxy-Authorization: Basic dXMgZXI6cDp3\r\n\r\n");

  // A tunnel to a server whose certificate names another host fails the check.
  TlsTestServer other(ca.Issue({"radio.example.org"}), [](TlsServerConnection&) {});
  TcpClient mismatched("127.0.0.1", other.Port(), Transport::Tls);
  EXPECT_EQ(ErrorOf([&] { mismatched.Connect(); }), "TLS certificate is not for host 127.0.0.1.");
}

TEST_F(ProxyTest, FailuresNameTheProxyAndNeverItsCredentials) {
  const int refusing = UnusedPort();
  TestProxy asking;
  asking.RequireCredentials("user", "right");
  TestProxy refusingTunnels;
  refusingTunnels.RefuseTunnels();
  CannedHttpServer web;
  struct Case {
    std::string http, https;
    bool secure;
    std::string reason;
  };
  const std::string at = "127.0.0.1:";
  const Case cases[] = {
      {"http://user:secret@" + at + std::to_string(refusing), "", false,
       "Proxy " + at + std::to_string(refusing) + ": Connection refused."},
      {"", "http://user:secret@" + at + std::to_string(asking.Port()), true,
       "Proxy " + at + std::to_string(asking.Port()) + " refused the credentials (HTTP 407)."},
      {"", "http://" + at + std::to_string(asking.Port()), true,
       "Proxy " + at + std::to_string(asking.Port()) + " asks for credentials (HTTP 407)."},
      {"", "http://user:secret@" + at + std::to_string(refusingTunnels.Port()), true,
       "Proxy " + at + std::to_string(refusingTunnels.Port()) + " refused the tunnel to " + at +
           std::to_string(web.Port()) + " (HTTP 403)."},
      {"socks5://user:secret@" + at + "1080", "", false,
       "The proxy setting is not usable: only http:// proxies are supported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    UseProxies(c.http, c.https);
    TcpClient client("127.0.0.1", web.Port(), c.secure ? Transport::Tls : Transport::Tcp);
    const std::string reason = ErrorOf([&] { client.Connect(); });
    EXPECT_EQ(reason, c.reason);
    EXPECT_FALSE(Contains(reason, "secret"));
  }
  // The recording's reason is the same text.
  UseProxies("http://user:secret@" + at + std::to_string(refusing), "");
  ASSERT_TRUE(RecordToEnd(frontEnd, at + std::to_string(web.Port()) + "/live"));
  EXPECT_EQ(StreamClient.StopReason.Get(), "Proxy " + at + std::to_string(refusing) + ": Connection refused.");
}

TEST_F(ProxyTest, NoProxyHostsAreReachedDirectly) {
  CannedHttpServer web;
  web.Serve("x", {"HTTP/1.0 200 OK\r\n\r\n"});
  const std::string unusable = "http://127.0.0.1:" + std::to_string(UnusedPort());
  for (const char* noProxy : {"127.0.0.1", "127.0.0.0/8", "*", "localhost, 127.0.0.1"}) {
    SCOPED_TRACE(noProxy);
    UseProxies(unusable, unusable, noProxy);
    TcpClient client("127.0.0.1", web.Port());
    client.Connect();
    EXPECT_FALSE(client.Proxy());
    client.WriteRequest("GET /x HTTP/1.0\r\n\r\n");
    EXPECT_EQ(client.ReadLine(), "HTTP/1.0 200 OK");
  }
  EXPECT_EQ(FirstLine(web.Requests().at(0)), "GET /x HTTP/1.0");
}

TEST_F(ProxyTest, StreamsPlaylistsTheDirectoryAndTheRadioBrowserGoThroughTheProxy) {
  proxy.RequireCredentials("user", "pass");
  UseProxies(proxy.Url("user:pass"), proxy.Url("user:pass"));
  const std::string at = "127.0.0.1:";

  // A stream, recorded as directly.
  station::IcyServerOptions options;
  options.headers = {"content-type:audio/mpeg", "icy-metaint:1000"};
  options.metaInterval = 1000;
  options.audioLimit = 3000;
  station::IcyServer icy(options);
  const std::string stream = at + std::to_string(icy.Port());
  ASSERT_TRUE(RecordToEnd(frontEnd, stream + "/live"));
  uintmax_t recorded = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dest.Path()))
    if (entry.is_regular_file() && entry.path().extension() == ".mp3") recorded += entry.file_size();
  EXPECT_EQ(recorded, 3000u) << StreamClient.StopReason.Get();

  // A playlist, whose address the resolver hands on.
  CannedHttpServer playlists;
  playlists.Serve("radio/one.pls", {HttpAnswer("HTTP/1.0 200 OK", "[playlist]\r\nFile1=http://a:8000/\r\n")});
  const std::string playlist = at + std::to_string(playlists.Port());
  ASSERT_TRUE(StartPlaylistResolver("http://" + playlist + "/radio/one.pls"));
  ASSERT_TRUE(RunUntilPolled(frontEnd, [] { return CurrentResolver == nullptr && RunningResolverWorkers() == 0; }));
  EXPECT_EQ(frontEnd.addedAddresses, std::vector<std::string>{"a:8000"});

  // A page of the station directory.
  DirectoryServer directorySite;
  SetDirectoryServerForTesting("127.0.0.1", directorySite.Port());
  std::vector<std::string> pages;
  {
    StationDirectory directory([&](const std::string& page) { pages.push_back(page); });
    directory.Fetch("directory/");
    ASSERT_TRUE(RunUntilPolled(frontEnd, [&] { return !pages.empty() && RunningDirectoryWorkers() == 0; }));
  }
  const std::string directory = at + std::to_string(directorySite.Port());

  // A search of the Radio Browser, over https.
  RadioBrowserTestServer radioBrowser(ca, RadioBrowserStations("http://127.0.0.1:9/"));
  Settings.RadioBrowserServer = radioBrowser.Server().Text();
  StationSearchResult found = AskForStations("/json/stations/search?name=airwave");
  EXPECT_EQ(found.Failure, DirectoryFailure::None) << found.Error;
  EXPECT_FALSE(found.Stations.empty());
  const std::string api = at + std::to_string(radioBrowser.Port());

  std::vector<std::string> lines;
  for (const std::string& head : proxy.Requests()) {
    lines.push_back(FirstLine(head));
    EXPECT_TRUE(Contains(head, "\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n")) << head;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"GET http://" + stream + "/live HTTP/1.0",
                                             "GET http://" + playlist + "/radio/one.pls HTTP/1.0",
                                             "GET http://" + directory + "/directory/ HTTP/1.0",
                                             "CONNECT " + api + " HTTP/1.1"}));
  // The servers saw requests as they always do, without the proxy's header.
  EXPECT_EQ(FirstLine(playlists.Requests().at(0)), "GET /radio/one.pls HTTP/1.0");
  EXPECT_FALSE(Contains(playlists.Requests().at(0), "Proxy-Authorization"));
  EXPECT_EQ(FirstLine(directorySite.Http().Requests().at(0)), "GET /directory/ HTTP/1.0");
}

}  // namespace
