#include "discovery/DirectoryRewriter.h"

#include "config/Version.h"
#include "discovery/DirectoryServer.h"
#include "text/TextUtil.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kGoButton = R"(value="Go!")";
constexpr std::string_view kGoButtonClick =
    R"(value="Go!" onClick="window.location = 'index.phtml?s=' + s.value;")";
constexpr std::string_view kColumnSelectImage = R"(<img valign=bottom src="/images/columnselect.gif">)";
constexpr std::string_view kTuneInImage =
    R"(<img src="/images/tunein.gif" border="0" width="49" height="15">)";
constexpr std::string_view kSearchFocus =
    R"(onFocus="if (this.value == 'Station, Genre') {this.value='';}; return true;")";
constexpr std::string_view kSearchFocusStyled =
    R"(style="background: #597997;" onFocus="if (this.value == 'Station, Genre') {this.value='';}; return true;")";
constexpr std::string_view kGenreSelect =
    R"(<select style="font-size:8pt" name="sgenre" onChange="top.location.href='/directory/index.phtml?sgenre=' + this.options[selectedIndex].value;">)";
constexpr std::string_view kGenreStyle = R"(<select style="font-size:8pt")";
constexpr std::string_view kGenreStyleColoured = R"(<select style="font-size:8pt; background: #597997;")";
constexpr std::string_view kCredit = "Airwavebottler developers";

}  // namespace

std::string DirectoryAdvertisingHeader() {
  return std::string("<!-- Station directory of http://") + kDirectoryHost +
         "/, fetched and rewritten by Airwavebottler -->\r\n" +
         "<center><iframe src=\"" + kHomePage +
         "advertising.html\" width=\"728\" height=\"90\" name=\"advframe\" "
         "frameborder=\"0\"></iframe></center>\r\n";
}

std::string DirectoryRequest(std::string_view host, std::string_view path) {
  std::string request;
  request += "GET /";
  request += path;
  request += " HTTP/1.0\r\nHost: ";
  request += host;
  request += "\r\nReferer: ";
  request += host;
  request += "\r\nUser-Agent: Airwavebottler version.dll - ";
  request += kCredit;
  request += " - ";
  request += kHomePage;
  request += "\r\n\r\n";
  // The request goes out with one more line end after it.
  request += kCrLf;
  return request;
}

std::string DirectoryStationHead() {
  return "<table cellpadding=\"5\" cellspacing=\"5\" border=\"0\" align=\"center\">\r\n"
         "<tr>\r\n"
         "<td valign=top> \r\n"
         "<!-- db ok -->\r\n"
         "<table border=\"1\" cellspacing=\"0\" width=\"100%\" class=\"highlighttable\" "
         "align=\"center\"><tr><td class=\"highlighttable\">\r\n"
         "<table border=\"0\" width=\"100%\"><form>\r\n"
         "<tr><td style=\"font-size:.8em;\"><a href=\"/directory/\">Most Popular Stations</a>\r\n";
}

std::string DirectoryClosingText() {
  return std::string("</td></tr></table>") + "<center><a href=\"" + kHomePage +
         "\" target=\"_blank\">Airwavebottler by the " + std::string(kCredit) +
         "</a> | <a href=\"http://" + kDirectoryHost +
         "/\" target=\"_blank\">SHOUTcast Radio Directory</a></center>";
}

void DirectoryPageRewriter::Line(std::string_view raw) {
  if (closed_) return;
  if (inScript_) {
    // The lines of a script are dropped; the script as a whole leaves one
    // empty line behind.
    if (Trim(raw) == "</script>") {
      inScript_ = false;
      Finish(std::string());
    }
    return;
  }
  std::string line = ReplaceAll(raw, "submit", "button");
  line = ReplaceAll(line, kGoButton, kGoButtonClick);
  if (StartsWith(Trim(line), "<script")) {
    if (!Contains(line, "</script>")) {
      inScript_ = true;
      return;
    }
    line.clear();
  }
  Finish(std::move(line));
}

void DirectoryPageRewriter::Finish(std::string line) {
  line = ReplaceAll(line, kColumnSelectImage, "");
  line = ReplaceAll(line, kTuneInImage, "Tune In!");
  line = ReplaceAll(line, kSearchFocus, kSearchFocusStyled);
  if (Contains(line, kGenreSelect)) line = ReplaceAll(line, kGenreStyle, kGenreStyleColoured);
  line = ReplaceAll(line, "#001E5A", "#7A9CBC");
  line = ReplaceAll(line, "#001E32", "#5B7FA1");
  std::string lower = LowerCase(line);
  if (Contains(lower, "class=\"searchbox\"") || Contains(lower, "<script language=")) {
    text_ += DirectoryClosingText();
    closed_ = true;
    return;
  }
  text_ += line;
  text_ += kCrLf;
}
