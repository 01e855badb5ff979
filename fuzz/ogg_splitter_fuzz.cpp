// Drives the Ogg splitter, the engine's songs of an Ogg stream, with
// arbitrary bytes in arbitrary pieces and, now and then, an ICY title: the
// first byte chooses split or one file, tags and ICY titles, the second the
// pieces. Every file that it writes must be whole, valid pages, and what it
// holds back must stay bounded.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/OggReader.h"
#include "engine/OggSplitter.h"
#include "engine/StreamClient.h"

namespace {

class FileHost final : public OggSplitter::Host {
 public:
  std::vector<std::string> files{1};
  bool split = false;

  bool StartSong(const std::string& title, const std::optional<ExactSongTimes>& times, const std::string&) override {
    if (times && (times->elapsed < 0 || times->finishedLength < 0)) std::abort();
    StreamClient.Songs.Append(TSong{title, "", "", ""});
    StreamClient.SongCount.Add(1);
    StreamClient.CurrentTitle = title;
    if (split) files.emplace_back();
    return true;
  }
  bool WriteBlock(std::string_view pages) override {
    files.back().append(pages);
    return true;
  }
  bool UseFirstFileExtension(const std::string& extension) override {
    StreamClient.Extension = extension;
    return true;
  }
  void Fail(const std::string&) override {}
  void Note(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  RecordingOptions options;
  options.splitFiles = (data[0] & 1) != 0;
  options.writeID3Tag = (data[0] & 2) != 0;
  const bool announcing = (data[0] & 4) != 0;
  size_t piece = 1 + data[1] % 251;
  std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

  StreamClient.Songs.Clear();
  StreamClient.SongCount = 0;
  StreamClient.CurrentTitle = "";
  StreamClient.Extension = "ogg";
  StreamClient.StreamName = "Station";
  FileHost host;
  host.split = options.splitFiles;
  OggSplitter splitter(options, 8192, announcing);
  splitter.StartConnection(host);
  bool going = true;
  for (size_t at = 0; at < stream.size() && going; at += piece, piece = 1 + (piece * 37 + 5) % 7000) {
    const std::string_view input = stream.substr(at, piece);
    going = splitter.Feed(input);
    // A new ICY title when the piece's first byte says so.
    if (going && announcing) going = splitter.AnnouncedTitle((input[0] & 0x30) == 0 ? "Title " + std::to_string(at % 3) : "");
    if (splitter.Held() > (12u << 20)) std::abort();
  }
  splitter.Finish(true);

  // Each file is whole, valid pages and nothing else: read again, every byte
  // comes out as part of a page, none is skipped, none is left over.
  for (const std::string& file : host.files) {
    OggReader reader(OggReader::Limits{size_t{1} << 30, 16});
    reader.Feed(file);
    uint64_t pages = 0;
    for (OggReader::Event event; (event = reader.Next()) != OggReader::Event::NeedMore;) {
      if (event == OggReader::Event::Headers) pages += reader.Chain().headerPages.size();
      if (event == OggReader::Event::Page) pages += reader.PageBytes().size();
    }
    if (reader.SkippedBytes() != 0 || pages + reader.DroppedBytes() != file.size()) std::abort();
  }
  for (const TSong& song : StreamClient.Songs.Copy())
    if (song.ExactLength && *song.ExactLength < 0) std::abort();
  return 0;
}
