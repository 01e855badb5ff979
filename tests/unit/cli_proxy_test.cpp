// airwavebottler-cli behind the proxy that its environment names: a playlist
// fetched through http_proxy with the proxy's credentials, the Radio Browser
// asked over https through https_proxy's tunnel, and a proxy that cannot be
// reached named in the reason, without its password.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliRunner.h"
#include "PlaylistServer.h"
#include "RadioBrowserTestServer.h"
#include "TempDir.h"
#include "TestProxy.h"
#include "TlsTestServer.h"
#include "text/TextUtil.h"

namespace {

using Strings = std::vector<std::string>;

TEST(CliProxy, RequestsGoThroughTheEnvironmentsProxies) {
  TempDir home;
  TempDir scratch;
  TestProxy proxy;
  proxy.RequireCredentials("user", "secret");
  const std::string proxyUrl = proxy.Url("user:secret");

  CannedHttpServer playlists;
  playlists.Serve("one.pls", {HttpAnswer("HTTP/1.0 200 OK", "[playlist]\r\nFile1=http://a:8000/\r\n")});
  const std::string playlist = "127.0.0.1:" + std::to_string(playlists.Port());
  CliRun resolved = RunCli({"resolve", "http://" + playlist + "/one.pls", "--home", home.Path()}, scratch.Path(),
                           {"http_proxy=" + proxyUrl, "https_proxy=", "HTTPS_PROXY=", "no_proxy=", "NO_PROXY="});
  EXPECT_EQ(resolved.status, 0) << resolved.err;
  EXPECT_EQ(resolved.out, "a:8000\n");

  TestCa ca;
  const std::string caFile = scratch / "ca.pem";
  ca.WriteCertificate(caFile);
  RadioBrowserTestServer radioBrowser(ca, RadioBrowserStations("http://127.0.0.1:9/"));
  CliRun found = RunCli({"search", "airwave", "--json", "--radio-browser-server", radioBrowser.Server().Text(),
                         "--ca-file", caFile, "--home", home.Path()},
                        scratch.Path(), {"http_proxy=", "HTTPS_PROXY=" + proxyUrl, "no_proxy=", "NO_PROXY="});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_TRUE(Contains(found.out, "Airwave Test Radio")) << found.out;

  Strings lines;
  for (const std::string& head : proxy.Requests()) lines.push_back(head.substr(0, head.find("\r\n")));
  EXPECT_EQ(lines, (Strings{"GET http://" + playlist + "/one.pls HTTP/1.0",
                            "CONNECT 127.0.0.1:" + std::to_string(radioBrowser.Port()) + " HTTP/1.1"}));

  const std::string refusing = "127.0.0.1:" + std::to_string(UnusedPort());
  CliRun failed = RunCli({"resolve", "http://" + playlist + "/one.pls", "--home", home.Path()}, scratch.Path(),
                         {"http_proxy=http://user:secret@" + refusing, "no_proxy=", "NO_PROXY="});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "Proxy " + refusing + ": Connection refused.\n");
  EXPECT_FALSE(Contains(failed.out + failed.err, "secret"));
}

}  // namespace
