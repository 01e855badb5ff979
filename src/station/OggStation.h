#pragma once
// Chained Ogg streams for tests and benchmarks: Vorbis or Opus chains with
// real headers (identification, comments, for Vorbis a setup header whose
// mode list a reader can find) and audio pages of packets that carry a real
// table of contents or mode number, but no sound. Granule positions count
// exactly: a chain's playable length is known in samples.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/OggCodec.h"

namespace station {

struct OggChainShape {
  OggCodec codec = OggCodec::Vorbis;
  uint32_t serial = 1;
  // Fields of the comment header; a field whose value is empty is left out.
  std::string artist;
  std::string title;
  std::vector<std::string> extraComments;  // "KEY=value"
  uint32_t sampleRate = 44100;             // Vorbis; Opus always counts 48000
  uint32_t channels = 2;
  int audioPages = 4;
  int packetsPerPage = 8;
  size_t packetBytes = 200;
  // The granule position before the first audio packet (a stream that does
  // not start at 0, as a live encoder's may).
  int64_t startGranule = 0;
  bool endOfStream = true;
};

inline constexpr uint32_t kOggStationPreSkip = 312;
// Samples per audio packet: a long Vorbis window (2048) after another, and a 20 ms Opus frame.
inline constexpr int64_t kVorbisPacketSamples = 1024;
inline constexpr int64_t kOpusPacketSamples = 960;

// The beginning-of-stream page and the header pages.
std::string OggChainHeaderPages(const OggChainShape& shape);
// Pages `first` to `first + count - 1` of the chain's audio pages (all when count < 0).
std::string OggChainAudioPages(const OggChainShape& shape, int first = 0, int count = -1);
std::string OggChainBytes(const OggChainShape& shape);
// The samples a decoder plays of the whole chain (Opus: after its pre-skip).
int64_t OggChainSamples(const OggChainShape& shape);
// The granule position of audio page `page`.
int64_t OggChainGranule(const OggChainShape& shape, int page);

// The header packets after the identification header, as the chain has them.
std::vector<std::string> OggChainHeaderPackets(const OggChainShape& shape);

// A long chained stream read by offset: chains of the same size, the same
// serial and identical audio pages, which differ in their titles only, so
// that a benchmark's server need not build a chain's pages while it sends.
class OggChainedStream {
 public:
  // Chain i carries the title `titles(i)`; every title has the same length.
  OggChainedStream(OggChainShape shape, uint64_t chains, std::string (*titles)(uint64_t));
  uint64_t ChainBytes() const { return headerBytes_ + audio_.size(); }
  uint64_t Size() const { return ChainBytes() * chains_; }
  std::string Bytes(uint64_t offset, size_t count) const;
  const std::string& HeaderPagesOf(uint64_t chain) const;

 private:
  OggChainShape shape_;
  uint64_t chains_;
  std::string (*titles_)(uint64_t);
  size_t headerBytes_;
  std::string audio_;
  mutable uint64_t cachedChain_ = UINT64_MAX;
  mutable std::string cachedHeaders_;
};

}  // namespace station
