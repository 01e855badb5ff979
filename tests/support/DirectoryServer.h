#pragma once
// A local directory site for tests: serves the captured-style page fixture of
// tests/data/directory/ and broken forms of it, each under its own path.
//
//   ""               the whole page, "HTTP/1.1 200 OK"
//   "upper"          the search box line replaced by an upper-case script-language line
//   "http10"         the whole page under "HTTP/1.0 200 OK"
//   "nomarker"       the data ends before "Most Popular Stations"
//   "inscript"       the data ends inside a script of several lines
//   "nosearch"       the data ends before the search box
//   "stall"          the station part begins, then the server sends nothing more

#include <string>
#include <string_view>
#include <vector>

#include "discovery/DirectoryRewriter.h"
#include "discovery/DirectoryServer.h"
#include "discovery/DirectoryTemplates.h"
#include "discovery/DirectoryTransfer.h"
#include "PlaylistServer.h"

class DirectoryServer {
 public:
  DirectoryServer();

  int Port() const { return http_.Port(); }
  CannedHttpServer& Http() { return http_; }

  // A file of tests/data/directory/, as stored.
  static std::string Fixture(std::string_view name);
  // The page as served: the fixture with CR LF line ends.
  const std::string& Page() const { return page_; }

 private:
  void ServePage(std::string path, std::string_view statusLine, std::string_view body,
                 bool stall = false);

  CannedHttpServer http_;
  std::string page_;
};

// The HTMLBODY template with `body` in its place, as the window is given it.
std::string DirectoryBodyPage(std::string_view body);
