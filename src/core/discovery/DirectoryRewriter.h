#pragma once
// Directory pages as the program shows them: the fixed texts around the
// station part, the request, and the line rules that rewrite the station part
// to the program's look. Pure: the transfer feeds the rewriter the lines it reads.

#include <string>
#include <string_view>

inline constexpr const char* kStationsMarker = "Most Popular Stations";

std::string DirectoryAdvertisingHeader();
std::string DirectoryRequest(std::string_view host, std::string_view path);
std::string DirectoryStationHead();
std::string DirectoryClosingText();

class DirectoryPageRewriter {
 public:
  // One line without its line end.
  void Line(std::string_view line);

  // The search box or a script-language line closed the page (closing text
  // appended); further lines are ignored.
  bool Closed() const { return closed_; }
  // A script is being skipped: the data must not end here.
  bool InScript() const { return inScript_; }
  // The rewritten lines so far, each followed by CR LF.
  const std::string& Text() const { return text_; }

 private:
  void Finish(std::string line);

  std::string text_;
  bool inScript_ = false;
  bool closed_ = false;
};
