#include "documents/PlaylistWriter.h"

#include <string>
#include <vector>

#include "documents/DocumentFile.h"
#include "text/FileNames.h"
#include "text/TextUtil.h"

namespace {

struct Entry {
  std::string title;
  std::string fileName;
  int64_t seconds;
};

// "hh:nn:ss" as whole seconds.
int64_t SongSeconds(const std::string& length) {
  std::vector<std::string> parts = Explode(":", length);
  int64_t seconds = 0;
  for (const std::string& part : parts) seconds = seconds * 60 + ParseDecimal(part).value_or(0);
  return seconds;
}

// A split recording lists the files its songs went to; a recording into one
// file lists the names that split song files would have.
std::string EntryFileName(const RecordingRecord& record, const TSong& song) {
  if (record.splitFiles && !song.FileName.empty()) return song.FileName;
  return SongFileNameFor(song.Title, record.extension);
}

std::vector<Entry> Entries(const RecordingRecord& record) {
  const std::vector<std::string> lengths = SongLengths(record);
  std::vector<Entry> entries;
  for (size_t i = 0; i < record.songs.size(); ++i)
    entries.push_back({record.songs[i].Title, EntryFileName(record, record.songs[i]), SongSeconds(lengths[i])});
  return entries;
}

std::optional<std::string> Write(const RecordingRecord& record, std::string_view extension,
                                 const std::string& content) {
  if (WriteRecordingDocument(record, WantedDocumentPath(record, extension), content)) return kPlaylistNotCreated;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CreatePLSPlaylist(const RecordingRecord& record) {
  const std::vector<Entry> entries = Entries(record);
  std::string text = "[playlist]\r\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    text += "File" + n + "=" + entries[i].fileName + "\r\n";
    text += "Title" + n + "=" + entries[i].title + "\r\n";
    text += "Length" + n + "=" + std::to_string(entries[i].seconds) + "\r\n";
  }
  text += "NumberOfEntries=" + std::to_string(entries.size()) + "\r\n";
  text += "Version=2\r\n";
  return Write(record, ".pls", text);
}

std::optional<std::string> CreateM3UPlaylist(const RecordingRecord& record) {
  std::string text = "#EXTM3U\r\n";
  for (const Entry& entry : Entries(record)) {
    text += "#EXTINF:" + std::to_string(entry.seconds) + "," + entry.title + "\r\n";
    text += entry.fileName + "\r\n";
  }
  return Write(record, ".m3u", text);
}
