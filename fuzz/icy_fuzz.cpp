// Drives the ICY demultiplexer, the title parser and the header-line tests
// with arbitrary bytes cut into arbitrary pieces.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Handshake.h"
#include "engine/IcyDemuxer.h"
#include "text/TextUtil.h"

namespace {

bool IsClean(std::string_view text) { return ControlsToSpaces(text) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  uint32_t blockSize = 1 + (data[0] | (data[1] << 8)) % 20000;
  uint8_t pieceSeed = data[2];
  std::string_view stream(reinterpret_cast<const char*>(data + 3), size - 3);

  // Header lines: every line of the input, as the handshake would test it.
  size_t start = 0;
  while (start < stream.size()) {
    size_t end = stream.find('\n', start);
    if (end == std::string_view::npos) end = stream.size();
    try {
      HeaderLine line = ParseHeaderLine(stream.substr(start, end - start));
      if (line.streamName && !IsValidUtf8(*line.streamName)) std::abort();
      // No value carries a control character of the server's.
      for (const std::optional<std::string>* value :
           {&line.description, &line.bitrateFromAudioInfo, &line.serverInfo, &line.streamName, &line.genre,
            &line.location, &line.contentType, &line.bitrate}) {
        if (*value && !IsClean(**value)) std::abort();
      }
      if (line.bitrateFromAudioInfo && line.bitrateFromAudioInfo->size() > 12) std::abort();
      if (line.contentType) ExtensionOfContentType(*line.contentType);
    } catch (const HeaderError& error) {
      if (!IsClean(error.what())) std::abort();
    }
    start = end + 1;
  }

  // The demultiplexer must account for every byte: audio, length bytes and
  // metadata put together are the input again.
  IcyDemuxer demuxer(blockSize, (pieceSeed & 1) != 0);
  std::string rebuilt;
  size_t pos = 0;
  size_t piece = 1 + pieceSeed % 97;
  while (pos < stream.size()) {
    std::string_view input = stream.substr(pos, piece);
    pos += input.size();
    piece = 1 + (piece * 31 + 7) % 5000;
    while (true) {
      IcyDemuxer::Event event = demuxer.Next(input);
      if (event == IcyDemuxer::Event::NeedMore) break;
      if (event == IcyDemuxer::Event::Audio) rebuilt.append(demuxer.Bytes());
      if (event == IcyDemuxer::Event::MetaLength) rebuilt.push_back(static_cast<char>(demuxer.MetaLengthByte()));
      if (event == IcyDemuxer::Event::Metadata) {
        rebuilt.append(demuxer.Bytes());
        if (demuxer.Bytes().size() != demuxer.MetaLengthByte() * 16u) std::abort();
        std::string title = TitleFromMetadata(demuxer.Bytes());
        if (!IsValidUtf8(title) || !IsClean(title)) std::abort();
      }
      if (demuxer.BlockFill() > blockSize) std::abort();
    }
  }
  // Bytes of an unfinished metadata block are held back until it is complete.
  if (rebuilt.size() > stream.size() || stream.substr(0, rebuilt.size()) != rebuilt) std::abort();
  return 0;
}
