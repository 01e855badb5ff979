#include <gtest/gtest.h>

#include <thread>

#include "discovery/DirectoryNavigation.h"
#include "discovery/DirectoryRewriter.h"
#include "discovery/DirectoryServer.h"
#include "discovery/DirectoryTemplates.h"
#include "discovery/DirectoryTransfer.h"
#include "discovery/DirectoryWindow.h"
#include "DirectoryServer.h"
#include "frontend/FrontEnd.h"
#include "config/HtmlResources.h"
#include "config/Lang.h"
#include "RecordingHarness.h"
#include "config/Settings.h"
#include "text/TextUtil.h"

namespace {

using Strings = std::vector<std::string>;
using Action = NavigationDecision::Action;

TEST(DirectoryNavigationRule, Table) {
  struct Case {
    const char* address;
    const char* target;
    Action action;
    const char* text;
  };
  const Case cases[] = {
      // Tune-in links fill the address box.
      {"about:blank/sbin/shoutcast-playlist.pls?rn=1001&file=filename.pls", "", Action::TuneIn,
       "sbin/shoutcast-playlist.pls?rn=1001&file=filename.pls"},
      {"about:/sbin/playlist.pls", "", Action::TuneIn, "/sbin/playlist.pls"},
      {"about:host:8000/listen.pls", "_blank", Action::TuneIn, "host:8000/listen.pls"},
      {"about:blank/a\r\nb.pls", "", Action::TuneIn, "ab.pls"},
      // Everything else under "about:" fetches a directory page.
      {"about:blank/sbin/playlist.PLS", "", Action::Fetch, "sbin/playlist.PLS"},
      {"about:blank/sbin/playlist.pls?id=7", "", Action::Fetch, "sbin/playlist.pls?id=7"},
      {"about:index.phtml?sgenre=Jazz", "", Action::Fetch, "index.phtml?sgenre=Jazz"},
      {"about:blank/index.phtml?s=a b ", "", Action::Fetch, "index.phtml?s=a b "},
      {"about:", "", Action::Fetch, ""},
      {"about:index.phtml?s=x\r\nHost: evil\r\n", "", Action::Fetch, "index.phtml?s=xHost: evil"},
      // An absolute link still goes to the directory site.
      {"http://elsewhere.example/page", "", Action::Fetch, "http://elsewhere.example/page"},
      // The page itself, and web pages aimed at frames and windows of their own.
      {"about:blank", "", Action::Proceed, ""},
      {"about:blank", "advframe", Action::Proceed, ""},
      {"https://airwavebottler.example.org/advertising.html", "advframe", Action::Proceed, ""},
      {"HTTP://www.example.org/", "_blank", Action::Proceed, ""},
      // Nothing else aimed at a named target is opened.
      {"javascript:alert(1)", "_blank", Action::Block, ""},
      {"file:///etc/passwd", "advframe", Action::Block, ""},
      {"about:directory/", "_blank", Action::Block, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    NavigationDecision decision = DecideNavigation(c.address, c.target);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.Text, c.text);
  }
}

TEST(DirectoryNavigationRule, BrowserAddressesUnderThePageBaseReadAsAboutBlank) {
  const struct {
    const char* browser;
    const char* rules;
  } cases[] = {
      {"http://directory.invalid/sbin/shoutcast-playlist.pls?rn=1&file=filename.pls",
       "about:blank/sbin/shoutcast-playlist.pls?rn=1&file=filename.pls"},
      {"http://directory.invalid/index.phtml?s=a%20b", "about:blank/index.phtml?s=a%20b"},
      {"http://directory.invalid/directory/", "about:blank/directory/"},
      {"http://directory.invalid/", "about:blank/"},
      {"http://directory.invalid/index.phtml#top", "about:blank/index.phtml"},
      {"HTTP://Directory.Invalid/x", "about:blank/x"},
      {"https://airwavebottler.example.org/", "https://airwavebottler.example.org/"},
      {"http://directory.invalid.example.com/x", "http://directory.invalid.example.com/x"},
      {"javascript:alert(1)", "javascript:alert(1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(RuleAddress(c.browser), c.rules) << c.browser;
  // The whole road of a tune-in link and of a genre link.
  EXPECT_EQ(DecideNavigation(RuleAddress("http://directory.invalid/sbin/p.pls"), "").Text, "sbin/p.pls");
  EXPECT_EQ(DecideNavigation(RuleAddress("http://directory.invalid/index.phtml?sgenre=Jazz"), "").action,
            Action::Fetch);
  EXPECT_EQ(DecideNavigation(RuleAddress("http://directory.invalid/index.phtml?sgenre=Jazz"), "").Text,
            "index.phtml?sgenre=Jazz");
}

class DirectoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFrontEnd(&frontEnd);
    SetDirectoryWindow(&window);
    SetDirectoryServerForTesting("127.0.0.1", server.Port());
    Lang.BrowserWelcome = "Welcome to the directory.";
    Lang.ShoutCastDownloadMSG = "Downloading the directory";
    Lang.BrowserReadTimeOut = "The directory did not answer.";
    DirectoryDownload.Path.clear();
    Settings.BrowserRefresh = 0;
  }
  void TearDown() override {
    EXPECT_TRUE(WaitForWorkers());
    SetDirectoryWindow(nullptr);
    ResetDirectoryServer();
    SetFrontEnd(nullptr);
    Settings.BrowserRefresh = 0;
  }

  bool WaitForWorkers() {
    return RunUntilPolled(frontEnd, [] { return RunningDirectoryWorkers() == 0; });
  }

  Strings RequestLines() {
    Strings lines;
    for (const std::string& request : server.Http().Requests())
      lines.push_back(request.substr(0, request.find("\r\n")));
    return lines;
  }

  TestFrontEnd frontEnd;
  RecordingDirectoryWindow window;
  DirectoryServer server;
};

TEST_F(DirectoryWindowTest, LinksFillTheAddressBoxOrFetchPages) {
  EXPECT_FALSE(DirectoryBeforeNavigate("about:blank", ""));
  EXPECT_TRUE(DirectoryBeforeNavigate("about:blank/sbin/shoutcast-playlist.pls?rn=7&file=filename.pls", ""));
  EXPECT_EQ(frontEnd.addressTexts, Strings{"sbin/shoutcast-playlist.pls?rn=7&file=filename.pls"});
  EXPECT_EQ(frontEnd.startPresses, 0);
  EXPECT_EQ(RunningDirectoryWorkers(), 0);
  EXPECT_TRUE(window.pages.empty());

  // A clicked link cannot add header lines to the request.
  EXPECT_TRUE(DirectoryBeforeNavigate("about:index.phtml?s=x\r\nX-Injected: 1", ""));
  EXPECT_EQ(DirectoryDownload.Path, "index.phtml?s=xX-Injected: 1");
  ASSERT_TRUE(WaitForWorkers());
  EXPECT_EQ(RequestLines(), Strings{"GET /index.phtml?s=xX-Injected: 1 HTTP/1.0"});
  EXPECT_EQ(server.Http().Requests()[0].find("\r\nX-Injected"), std::string::npos);
  ASSERT_EQ(window.pages.size(), 2u);
  EXPECT_EQ(window.pages[0],
            ReplaceAll(ReadHTMLResource("processmsg"), "%Header%", "Downloading the directory"));
  EXPECT_EQ(window.pages[1], DirectoryBodyPage("HTTP/1.0 404 Not Found - index.phtml?s=xX-Injected: 1"));
  EXPECT_EQ(window.timers, (Strings{"timeout on 15000", "timeout off"}));
}

TEST_F(DirectoryWindowTest, RefreshAlwaysFetchesTheFrontPage) {
  DirectoryDownload.Path = "index.phtml?sgenre=Jazz";
  DirectoryRefresh();
  ASSERT_TRUE(WaitForWorkers());
  EXPECT_EQ(DirectoryDownload.Path, "");
  EXPECT_EQ(RequestLines(), Strings{"GET / HTTP/1.0"});
  ASSERT_EQ(window.pages.size(), 2u);
  EXPECT_EQ(window.pages[1], DirectoryBodyPage(DirectoryServer::Fixture("front.rewritten.html")));
}

TEST_F(DirectoryWindowTest, TimeOutCancelsAndItsTransferDeliversNothing) {
  // The transfer is blocked reading, or its page already waits for the main
  // thread (waiting for the server's answer runs no main loop).
  for (const char* path : {"stall", "http10"}) {
    SCOPED_TRACE(path);
    window.pages.clear();
    window.timers.clear();
    int answers = server.Http().AnswersSent();
    DirectoryDownload.Path = path;
    StartDownload();
    ASSERT_TRUE(server.Http().WaitForAnswers(answers + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    DirectoryTimeOut();
    ASSERT_TRUE(WaitForWorkers());
    ASSERT_EQ(window.pages.size(), 2u);
    EXPECT_EQ(window.pages[1], DirectoryBodyPage("The directory did not answer."));
    EXPECT_EQ(window.timers, (Strings{"timeout on 15000", "timeout off"}));
  }
  // A time-out with nothing running only shows the page again.
  DirectoryTimeOut();
  EXPECT_EQ(window.pages.size(), 3u);
}

TEST_F(DirectoryWindowTest, WelcomePageAndAutomaticRefresh) {
  DirectoryDownload.Path = "index.phtml?sgenre=Jazz";
  DirectoryWindowCreated();
  EXPECT_EQ(window.pages, Strings{DirectoryBodyPage("Welcome to the directory.")});
  EXPECT_EQ(DirectoryDownload.Path, "");
  EXPECT_TRUE(window.timers.empty());

  Settings.BrowserRefresh = 300000;
  DirectoryWindowCreated();
  EXPECT_EQ(window.timers, Strings{"refresh 300000"});
  // Settings applied later with 0 leave a running refresh as it is.
  Settings.BrowserRefresh = 0;
  ApplyDirectoryAutoRefresh();
  EXPECT_EQ(window.timers, Strings{"refresh 300000"});

  DirectoryWindowClosed();
  EXPECT_EQ(window.pages.back(), DirectoryBodyPage("Welcome to the directory."));
  EXPECT_EQ(RunningDirectoryWorkers(), 0);
}

}  // namespace
