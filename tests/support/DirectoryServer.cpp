#include "DirectoryServer.h"

#include "config/HtmlResources.h"
#include "text/TextUtil.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string WithCrLf(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

// The page up to the start of the line that holds `text`.
std::string CutBefore(const std::string& page, std::string_view text) {
  size_t at = page.find(text);
  if (at == std::string::npos) throw std::runtime_error("fixture lacks " + std::string(text));
  size_t lineStart = page.rfind('\n', at);
  return page.substr(0, lineStart == std::string::npos ? 0 : lineStart + 1);
}

// The page up to the end of the line that holds `text`.
std::string CutAfter(const std::string& page, std::string_view text) {
  size_t at = page.find(text);
  if (at == std::string::npos) throw std::runtime_error("fixture lacks " + std::string(text));
  return page.substr(0, page.find('\n', at) + 1);
}

constexpr std::string_view kSearchBoxLine = R"(<input type="text" name="s" class="searchbox" size="20">)";

}  // namespace

std::string DirectoryServer::Fixture(std::string_view name) {
  std::string path = std::string(AWB_TEST_DATA) + "/directory/" + std::string(name);
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

DirectoryServer::DirectoryServer() : page_(WithCrLf(Fixture("front.html"))) {
  std::string upper = page_;
  upper.replace(upper.find(kSearchBoxLine), kSearchBoxLine.size(),
                R"(<SCRIPT LANGUAGE="JavaScript">)");

  ServePage("", "HTTP/1.1 200 OK", page_);
  ServePage("upper", "HTTP/1.1 200 OK", upper);
  ServePage("http10", "HTTP/1.0 200 OK", page_);
  ServePage("nomarker", "HTTP/1.1 200 OK", CutBefore(page_, "Most Popular Stations"));
  ServePage("inscript", "HTTP/1.1 200 OK", CutAfter(page_, "window.open(url"));
  ServePage("nosearch", "HTTP/1.1 200 OK", CutBefore(page_, kSearchBoxLine));
  ServePage("stall", "HTTP/1.1 200 OK", CutAfter(page_, "name=\"sgenre\""), true);
}

void DirectoryServer::ServePage(std::string path, std::string_view statusLine,
                                std::string_view body, bool stall) {
  std::string bytes(statusLine);
  bytes += "\r\nServer: Apache\r\nContent-Type: text/html\r\n\r\n";
  bytes += body;
  http_.Serve(std::move(path), {std::move(bytes), stall});
}

std::string DirectoryBodyPage(std::string_view body) {
  return ReplaceAll(ReadHTMLResource("htmlbody"), "%DATA%", body);
}
