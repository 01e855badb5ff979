// Drives the Ogg reader with arbitrary bytes cut into arbitrary pieces: the
// first byte chooses the pieces, the second the limit on header pages, the
// rest is the stream. Each chain's headers are also tagged as a song file's
// are, and the tagged pages must read back as the same chain.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/OggClock.h"
#include "engine/OggReader.h"
#include "tags/OggSongTags.h"
#include "text/TextUtil.h"

namespace {

bool IsCleanText(std::string_view text) { return IsValidUtf8(text) && ControlsToSpaces(text) == text; }

void CheckTagged(const OggChain& chain) {
  if (!chain.headersOnOwnPages || chain.format.codec == OggCodec::Unknown) return;
  OggHeaderPages headers;
  const size_t segments = static_cast<uint8_t>(chain.headerPages[26]);
  size_t body = 0;
  for (size_t i = 0; i < segments && 27 + i < chain.headerPages.size(); ++i)
    body += static_cast<uint8_t>(chain.headerPages[27 + i]);
  headers.identificationPage = chain.headerPages.substr(0, 27 + segments + body);
  headers.packets.assign(chain.headerPackets.begin() + 1, chain.headerPackets.end());
  headers.flavour = chain.format.flavour();
  headers.pages = chain.audioHeaderPages - 1;
  std::optional<RewrittenHeaderPages> tagged = RewriteOggHeaderPages(headers, {"Station", 7, "A - B"});
  if (!tagged) std::abort();  // the reader read these comments
  OggReader again(OggReader::Limits{size_t{1} << 30, 16});
  again.Feed(tagged->bytes);
  for (OggReader::Event event; (event = again.Next()) != OggReader::Event::NeedMore;) {
    if (event == OggReader::Event::ChainDropped) std::abort();
    if (event == OggReader::Event::Headers) {
      const OggChain& read = again.Chain();
      if (read.headerPackets.front() != chain.headerPackets.front() ||
          read.headerPackets.size() != chain.headerPackets.size() ||
          CommentValue(read.comments, "TRACKNUMBER") != "7" || read.comments.vendor != chain.comments.vendor)
        std::abort();
      return;
    }
  }
  std::abort();  // the tagged headers did not come back complete
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t piece = 1 + data[0] % 61;
  OggReader::Limits limits;
  if (data[1] != 0) limits.maxHeaderBytes = data[1] * size_t{512};
  std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

  OggReader reader(limits);
  std::optional<OggSegmentClock> clock;
  uint64_t out = 0;
  for (size_t at = 0; at < stream.size(); at += piece, piece = 1 + (piece * 29 + 11) % 9000) {
    reader.Feed(stream.substr(at, piece));
    for (OggReader::Event event; (event = reader.Next()) != OggReader::Event::NeedMore;) {
      if (event == OggReader::Event::Headers) {
        const OggChain& chain = reader.Chain();
        out += chain.headerPages.size();
        if (chain.headerPages.size() > limits.maxHeaderBytes) std::abort();
        if (!IsCleanText(chain.title) || !IsCleanText(chain.artist)) std::abort();
        if (chain.format.codec != OggCodec::Unknown && (chain.format.sampleRate == 0 || chain.format.channels == 0))
          std::abort();
        CheckTagged(chain);
        clock.reset();
        if (chain.format.codec != OggCodec::Unknown)
          clock.emplace(chain.format, chain.vorbisModes, chain.serial, true);
      } else if (event == OggReader::Event::Page) {
        out += reader.PageBytes().size();
        if (clock && reader.AudioPage()) clock->AddPage(reader.Page());
        if (clock && (clock->Samples() < 0 || clock->Seconds() < 0)) std::abort();
      } else if (event == OggReader::Event::ChainDropped) {
        clock.reset();
      }
    }
  }
  // Every byte that came out, was skipped or was dropped went in, once.
  if (out + reader.SkippedBytes() + reader.DroppedBytes() > stream.size()) std::abort();
  return 0;
}
