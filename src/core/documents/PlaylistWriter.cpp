#include "documents/PlaylistWriter.h"

#include <string>
#include <vector>

#include "documents/DocumentFile.h"
#include "engine/OutputFiles.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "text/TextUtil.h"
#include "frontend/Console.h"

namespace {

constexpr const char* kNotCreated = "Playlist was not created!";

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

std::vector<Entry> Entries() {
  const TSongs songs = StreamClient.Songs.Copy();
  const std::vector<std::string> lengths = SongLengths(songs, Now());
  const std::string extension = StreamClient.Extension.Get();
  std::vector<Entry> entries;
  for (size_t i = 0; i < songs.size(); ++i)
    entries.push_back(
        {songs[i].Title, SongFileNameFor(songs[i].Title, extension), SongSeconds(lengths[i])});
  return entries;
}

void Write(std::string_view extension, const std::string& content) {
  if (WriteDocument(RecordingDocumentPath(extension), content)) SetConsoleMessage(kNotCreated);
}

}  // namespace

void CreatePLSPlaylist() {
  const std::vector<Entry> entries = Entries();
  std::string text = "[playlist]\r\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    text += "File" + n + "=" + entries[i].fileName + "\r\n";
    text += "Title" + n + "=" + entries[i].title + "\r\n";
    text += "Length" + n + "=" + std::to_string(entries[i].seconds) + "\r\n";
  }
  text += "NumberOfEntries=" + std::to_string(entries.size()) + "\r\n";
  text += "Version=2\r\n";
  Write(".pls", text);
}

void CreateM3UPlaylist() {
  std::string text = "#EXTM3U\r\n";
  for (const Entry& entry : Entries()) {
    text += "#EXTINF:" + std::to_string(entry.seconds) + "," + entry.title + "\r\n";
    text += entry.fileName + "\r\n";
  }
  Write(".m3u", text);
}
