#include <gtest/gtest.h>

#include <thread>

#include "discovery/DirectoryRewriter.h"
#include "discovery/DirectoryServer.h"
#include "discovery/DirectoryTemplates.h"
#include "discovery/DirectoryTransfer.h"
#include "DirectoryServer.h"
#include "config/HtmlResources.h"
#include "config/Lang.h"
#include "RecordingHarness.h"
#include "text/TextUtil.h"

namespace {

using Strings = std::vector<std::string>;

std::string Rewrite(const Strings& lines, bool* closed = nullptr, bool* inScript = nullptr) {
  DirectoryPageRewriter rewriter;
  for (const std::string& line : lines) rewriter.Line(line);
  if (closed) *closed = rewriter.Closed();
  if (inScript) *inScript = rewriter.InScript();
  return rewriter.Text();
}

TEST(DirectoryLines, RulesTheFixtureDoesNotShow) {
  const std::string closing = DirectoryClosingText();
  struct Case {
    const char* name;
    Strings lines;
    std::string expected;
    bool closed;
    bool inScript;
  };
  const Case cases[] = {
      {"script lines are dropped unread, a search box among them too",
       {"<script>", "<input class=\"searchbox\">", "</script>", "after"},
       "\r\nafter\r\n", false, false},
      {"a lower-case script-language line at the start is a script, not the end",
       {"<script language=\"JavaScript\">var a;</script>", "<script language=\"JavaScript\">",
        "x", " </script> ", "kept"},
       "\r\n\r\nkept\r\n", false, false},
      {"a script-language line that does not begin the line ends the page",
       {"one", "<td><script language=\"JavaScript\">", "two"}, "one\r\n" + closing, true, false},
      {"the search box in any case ends the page", {"one", "<INPUT CLASS=\"SearchBox\">", "two"},
       "one\r\n" + closing, true, false},
      {"the data may end inside a script", {"a", "<script type=\"text/javascript\">", "var x;"},
       "a\r\n", false, true},
      {"only the whole genre tag colours the selects of its line",
       {R"(<select style="font-size:8pt" name="sgenre">)",
        R"(<select style="font-size:8pt" name="sgenre" onChange="top.location.href='/directory/index.phtml?sgenre=' + this.options[selectedIndex].value;"><select style="font-size:8pt">)"},
       std::string(R"(<select style="font-size:8pt" name="sgenre">)") + "\r\n" +
           R"(<select style="font-size:8pt; background: #597997;" name="sgenre" onChange="top.location.href='/directory/index.phtml?sgenre=' + this.options[selectedIndex].value;"><select style="font-size:8pt; background: #597997;">)" +
           "\r\n",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool closed = false;
    bool inScript = false;
    EXPECT_EQ(Rewrite(c.lines, &closed, &inScript), c.expected);
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(inScript, c.inScript);
  }
}

class DirectoryTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFrontEnd(&frontEnd);
    SetDirectoryServerForTesting("127.0.0.1", server.Port());
    Lang.BrowserConnectionFailed = "Unable to reach the directory.";
  }
  void TearDown() override {
    EXPECT_TRUE(WaitForWorkers());
    ResetDirectoryServer();
    InstallFrontEnd(nullptr);
  }

  bool WaitForWorkers() {
    return RunUntilPolled(frontEnd, [] { return RunningDirectoryWorkers() == 0; });
  }

  void Fetch(const std::string& path) { directory.Fetch(path); }

  TestFrontEnd frontEnd;
  DirectoryServer server;
  // The pages the directory delivered, in order.
  Strings pages;
  StationDirectory directory{[this](const std::string& page) { pages.push_back(page); }};
};

TEST_F(DirectoryTransferTest, PagesAndFailurePages) {
  const std::string golden = DirectoryServer::Fixture("front.rewritten.html");
  const std::string closing = DirectoryClosingText();
  ASSERT_TRUE(EndsWith(golden, closing));
  struct Case {
    const char* path;
    std::optional<std::string> body;  // nothing: no page is delivered
    bool refused = false;
  };
  const Case cases[] = {
      {"", golden},
      {"upper", golden},
      {"nosearch", golden.substr(0, golden.size() - closing.size())},
      {"http10", "HTTP/1.0 200 OK - http10"},
      {"inscript", ""},
      {"nomarker", std::nullopt},
      {"genre?sgenre=Jazz", "Unable to reach the directory.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    pages.clear();
    if (c.refused) SetDirectoryServerForTesting("127.0.0.1", UnusedPort());
    Fetch(c.path);
    ASSERT_TRUE(WaitForWorkers());
    if (c.body) {
      ASSERT_EQ(pages.size(), 1u);
      EXPECT_EQ(pages[0], DirectoryBodyPage(*c.body));
    } else {
      EXPECT_TRUE(pages.empty());
    }
    SetDirectoryServerForTesting("127.0.0.1", server.Port());
  }
}

TEST_F(DirectoryTransferTest, RequestEndsWithThreeLineEnds) {
  Fetch("directory/index.phtml?sgenre=Jazz");
  ASSERT_TRUE(WaitForWorkers());
  ASSERT_EQ(server.Http().Requests().size(), 1u);
  EXPECT_EQ(server.Http().Requests()[0],
            "GET /directory/index.phtml?sgenre=Jazz HTTP/1.0\r\n"
            "Host: 127.0.0.1\r\n"
            "Referer: 127.0.0.1\r\n"
            "User-Agent: Airwavebottler version.dll - Airwavebottler developers - "
            "https://airwavebottler.example.org/\r\n"
            "\r\n");
  // The server reads up to the first empty line; the second one follows it.
  EXPECT_TRUE(EndsWith(DirectoryRequest("h", "p"), "\r\n\r\n\r\n"));
}

TEST_F(DirectoryTransferTest, NewTransferOrCancelDropsTheOlderOne) {
  const std::string front = DirectoryBodyPage(DirectoryServer::Fixture("front.rewritten.html"));
  // The older transfer is blocked reading, or it has read its page and waits
  // for the main thread (waiting for the server's answer runs no main loop):
  // either way it delivers nothing, after a newer transfer or a cancel alike.
  for (bool newer : {true, false}) {
    for (const char* older : {"stall", "http10"}) {
      SCOPED_TRACE(std::string(older) + (newer ? ", then a newer transfer" : ", then a cancel"));
      pages.clear();
      int answers = server.Http().AnswersSent();
      Fetch(older);
      ASSERT_TRUE(server.Http().WaitForAnswers(answers + 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (newer)
        Fetch("");
      else
        directory.Cancel();
      ASSERT_TRUE(WaitForWorkers());
      EXPECT_EQ(pages, newer ? Strings{front} : Strings{});
    }
  }
  // Every transfer had a connection of its own.
  Strings paths;
  for (const std::string& request : server.Http().Requests())
    paths.push_back(request.substr(0, request.find(" HTTP/1.0")));
  EXPECT_EQ(paths, (Strings{"GET /stall", "GET /", "GET /http10", "GET /", "GET /stall", "GET /http10"}));
}

TEST_F(DirectoryTransferTest, ADirectoryThatGoesDeliversNothing) {
  int answers = server.Http().AnswersSent();
  {
    StationDirectory going([this](const std::string& page) { pages.push_back(page); });
    going.Fetch("http10");
    ASSERT_TRUE(server.Http().WaitForAnswers(answers + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(WaitForWorkers());
  EXPECT_TRUE(pages.empty());
}

}  // namespace
