#include "documents/SongListWriter.h"

#include <exception>
#include <string>
#include <string_view>

#include "config/HtmlResources.h"
#include "config/Version.h"
#include "documents/DocumentFile.h"
#include "text/TextUtil.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kRow =
    "<tr class=\"container\" onMouseOver=\"this.style.backgroundColor='#8FACC1'\" "
    "onMouseOut=\"this.style.backgroundColor=''\">";
constexpr std::string_view kLicenceUrl = "https://opensource.org/licenses/MIT";
constexpr std::string_view kLicenceNote = "free software under the MIT License";
constexpr std::string_view kAuthorCredit = "Written by the Airwavebottler developers";

// What both forms show, read once so that every line agrees.
struct Summary {
  std::string streamName, address, contentType, genre, bitrate, totalLength, fileFormat,
      totalSongs, fileName, folderName;
  bool newFolder;
  TSongs songs;
  std::vector<std::string> lengths;
};

Summary Summarise(const RecordingRecord& r) {
  Summary s;
  s.streamName = r.streamName;
  // A secure stream shows its scheme: it cannot be reached without it.
  s.address = (r.secure ? "https://" : "") + r.host + ":" + std::to_string(r.port);
  if (!r.path.empty()) s.address += "/" + r.path;
  s.contentType = r.contentType;
  s.genre = r.genre;
  s.bitrate = r.bitrate;
  s.totalLength = TotalLength(r);
  s.fileFormat = UpperCase(r.extension);
  s.songs = r.songs;
  s.totalSongs = std::to_string(s.songs.size());
  s.fileName = r.splitFiles && r.fileName == r.firstFileName ? r.firstFileName : std::string("Various File Names");
  s.folderName = r.folderName;
  s.newFolder = r.newFolder;
  s.lengths = SongLengths(r);
  return s;
}

class Lines {
 public:
  Lines& operator<<(std::string_view text) {
    text_.append(text);
    return *this;
  }
  // Ends the current line.
  void End() { text_.append(kLineEnd); }
  void Line(std::string_view text) {
    text_.append(text);
    End();
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

std::string HtmlBody(const Summary& s) {
  Lines body;
  for (std::string_view line : {"<style>", "h3{", "color: #FFFFFF; }", ".container{",
                                "font-size: 12px;", "font-weight: bold;", "color: #FFFFFF;",
                                "background: #7198BE; }", "</style>"})
    body.Line(line);
  body.Line("<center><h3>Airwavebottler " + ProgramVersion() + "</h3><br>");
  body.Line("<table cellpadding=\"2\" cellspacing=\"1\" bgcolor=\"#BDBDBD\">");
  auto row = [&body](std::string_view label, const std::string& value, bool lineEnd = true) {
    body.Line(kRow);
    body.Line(label);
    body.Line("<td>" + HtmlEscape(value) + "</td>");
    body << "</tr>";
    if (lineEnd) body.End();
  };
  row("<td width=\"50%\">Stream Name: </td>", s.streamName);
  row("<td>Stream Address: </td>", s.address);
  row("<td>Stream Type: </td>", s.contentType);
  row("<td>Stream Genre: </td>", s.genre);
  row("<td>Bitrate: </td>", s.bitrate + "kbps");
  row("<td>Total Length: </td>", s.totalLength);
  row("<td>File Format: </td>", s.fileFormat);
  row("<td>Total Songs: </td>", s.totalSongs);
  // The file name row, and the folder row on the same line after it.
  row("<td>File Name: </td>", s.fileName, false);
  if (s.newFolder) row("<td>Folder Name: </td>", s.folderName, false);
  body.End();
  body.Line("</table>");
  body.Line("<br><br>");
  body.Line("<table cellpadding=\"2\" cellspacing=\"1\" bgcolor=\"#BDBDBD\" style=\"width: 456px;\">");

  for (size_t i = 0; i < s.songs.size(); ++i) {
    const bool last = i + 1 == s.songs.size();
    body.End();
    body.Line(kRow);
    body.Line("<td width=\"25\">" + std::to_string(i + 1) + ".</td>");
    body.Line("<td>" + HtmlEscape(s.songs[i].Title) + "</td>");
    body << "<td width=\"50\">" << s.lengths[i];
    if (s.songs.size() == 1) {
      body.Line("</td>");
      body.Line("</tr>");
    } else if (!last) {
      body.Line("</td>");
      body << "</tr>";
    } else {
      body << "</td></tr>";
    }
  }

  body << "</table><br><br><font style=\"font-size: 10px;\">Created with <a href=\"" << kHomePage
       << "\" target=\"_blank\">Airwavebottler " << ProgramVersion() << "</a> - <a href=\""
       << kLicenceUrl << "\" target=\"_blank\">MIT License</a><br>" << kAuthorCredit
       << "</font></center>";
  return body.Text();
}

std::string TextBody(const Summary& s) {
  Lines text;
  text.Line("Stream Name: " + s.streamName);
  text.Line("Stream Address: " + s.address);
  text.Line("Stream Type: " + s.contentType);
  text.Line("Stream Genre: " + s.genre);
  text.Line("Bitrate: " + s.bitrate + "kbps");
  text.Line("Total Length: " + s.totalLength);
  text.Line("File Format: " + s.fileFormat);
  text.Line("Total Songs: " + s.totalSongs);
  text.End();
  text.Line("File Name: " + s.fileName);
  if (s.newFolder) text.Line("Folder Name: " + s.folderName);
  for (int i = 0; i < 3; ++i) text.End();
  for (size_t i = 0; i < s.songs.size(); ++i)
    text.Line(std::to_string(i + 1) + ".- " + s.songs[i].Title + "\t" + s.lengths[i]);
  for (int i = 0; i < 3; ++i) text.End();
  text.Line("Created with Airwavebottler " + ProgramVersion() + " - " + std::string(kLicenceNote));
  text.Line(kAuthorCredit);
  return text.Text();
}

}  // namespace

std::optional<std::string> CreateHTMLSongList(const RecordingRecord& record) {
  try {
    std::string page = ReplaceAll(ReadHTMLResource("htmlbody"), "%DATA%", HtmlBody(Summarise(record)));
    return WriteRecordingDocument(record, WantedDocumentPath(record, ".html"), page);
  } catch (const std::exception& error) {
    return error.what();
  }
}

std::optional<std::string> CreateTextSongList(const RecordingRecord& record) {
  try {
    return WriteRecordingDocument(record, WantedDocumentPath(record, ".txt"), TextBody(Summarise(record)));
  } catch (const std::exception& error) {
    return error.what();
  }
}
