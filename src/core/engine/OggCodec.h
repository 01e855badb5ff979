#pragma once
// What the Vorbis and Opus headers of an Ogg stream tell the recorder: the
// codec, sample rate and channels of the identification header, the header
// packets that follow it, and how many samples each audio packet adds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tags/VorbisComments.h"

enum class OggCodec { Unknown, Vorbis, Opus };

// "Vorbis", "Opus", or empty for another codec.
std::string OggCodecName(OggCodec codec);
// The song file's extension: "ogg" for Vorbis and any other codec, "opus" for Opus.
std::string OggCodecExtension(OggCodec codec);

struct OggStreamFormat {
  OggCodec codec = OggCodec::Unknown;
  // The granule positions count samples at this rate: the Vorbis header's
  // rate, 48000 for Opus (whatever rate its source had).
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  uint32_t preSkip = 0;         // Opus: samples a decoder drops at the start
  uint32_t blockSizes[2] = {};  // Vorbis: short and long window
  // The header packets after the identification header: Vorbis 2, Opus 1.
  size_t headerPackets() const { return codec == OggCodec::Vorbis ? 2 : codec == OggCodec::Opus ? 1 : 0; }
  CommentFlavour flavour() const { return codec == OggCodec::Opus ? CommentFlavour::Opus : CommentFlavour::Vorbis; }
};

// The format of a stream from the packet of its beginning-of-stream page: a
// format with codec Unknown for a codec other than Vorbis and Opus, nothing
// for a Vorbis or Opus header that cannot be right (no channels, no rate,
// window sizes out of range, cut short).
std::optional<OggStreamFormat> ParseIdentificationHeader(std::string_view packet);

// The window flag of every mode of a Vorbis stream, read from the end of
// its setup header, where the mode list stands; nothing when none is found.
std::optional<std::vector<bool>> VorbisModeFlags(std::string_view setupPacket);

// Samples that each audio packet of one stream adds, in stream order. A
// Vorbis packet adds a quarter of its window and of the one before it, so
// the first packet that a clock sees adds none, as the first packet of a
// stream adds none to its granule positions.
class PacketClock {
 public:
  PacketClock(const OggStreamFormat& format, std::vector<bool> vorbisModes);
  int64_t Samples(std::string_view packet);

 private:
  OggStreamFormat format_;
  std::vector<bool> modes_;
  int modeBits_ = 0;
  uint32_t lastBlock_ = 0;  // Vorbis: the window of the last packet, 0 before one
};

// Samples of an Opus packet from its table-of-contents byte (and frame count).
int64_t OpusPacketSamples(std::string_view packet);
