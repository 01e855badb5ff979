#include <gtest/gtest.h>

#include <thread>

#include "discovery/DirectoryNavigation.h"
#include "discovery/DirectoryRewriter.h"
#include "discovery/DirectoryServer.h"
#include "discovery/DirectoryTemplates.h"
#include "discovery/DirectoryTransfer.h"
#include "DirectoryServer.h"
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

}  // namespace
