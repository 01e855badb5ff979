#include "engine/OggCodec.h"

#include "sys/LittleEndian.h"
#include "text/TextUtil.h"

namespace {

constexpr std::string_view kVorbisIdentification("\x01vorbis", 7);
constexpr std::string_view kVorbisSetup("\x05vorbis", 7);
constexpr std::string_view kOpusHead = "OpusHead";
constexpr uint32_t kOpusRate = 48000;

std::optional<OggStreamFormat> ParseVorbis(std::string_view packet) {
  if (packet.size() < 30 || ReadLittleEndian<uint32_t>(packet, 7) != 0) return std::nullopt;
  OggStreamFormat format;
  format.codec = OggCodec::Vorbis;
  format.channels = static_cast<uint8_t>(packet[11]);
  format.sampleRate = ReadLittleEndian<uint32_t>(packet, 12);
  const auto sizes = static_cast<uint8_t>(packet[28]);
  const unsigned shortBits = sizes & 0x0F, longBits = sizes >> 4;
  // Windows of 64 to 8192 samples, the long one not shorter; the framing bit set.
  if (format.channels == 0 || format.sampleRate == 0 || shortBits < 6 || longBits > 13 || shortBits > longBits ||
      (packet[29] & 1) == 0)
    return std::nullopt;
  format.blockSizes[0] = 1u << shortBits;
  format.blockSizes[1] = 1u << longBits;
  return format;
}

std::optional<OggStreamFormat> ParseOpus(std::string_view packet) {
  if (packet.size() < 19 || (static_cast<uint8_t>(packet[8]) & 0xF0) != 0) return std::nullopt;
  OggStreamFormat format;
  format.codec = OggCodec::Opus;
  format.channels = static_cast<uint8_t>(packet[9]);
  format.preSkip = ReadLittleEndian<uint16_t>(packet, 10);
  format.sampleRate = kOpusRate;
  // A mapping family other than 0 adds two counts and a table of one byte per channel.
  const bool mapped = packet[18] != 0;
  if (format.channels == 0 || (mapped && packet.size() < 21 + format.channels)) return std::nullopt;
  return format;
}

// Bit `index` of a packet whose bits are packed from the low end of each byte, as Vorbis packs them.
unsigned Bit(std::string_view packet, size_t index) {
  return (static_cast<uint8_t>(packet[index / 8]) >> (index % 8)) & 1u;
}

unsigned Bits(std::string_view packet, size_t at, int count) {
  unsigned value = 0;
  for (int i = 0; i < count; ++i) value |= Bit(packet, at + static_cast<size_t>(i)) << i;
  return value;
}

int BitsFor(size_t value) {
  int bits = 0;
  for (; value != 0; value >>= 1) ++bits;
  return bits;
}

}  // namespace

std::string OggCodecName(OggCodec codec) {
  switch (codec) {
    case OggCodec::Vorbis:
      return "Vorbis";
    case OggCodec::Opus:
      return "Opus";
    case OggCodec::Unknown:
      break;
  }
  return "";
}

std::string OggCodecExtension(OggCodec codec) { return codec == OggCodec::Opus ? "opus" : "ogg"; }

std::optional<OggStreamFormat> ParseIdentificationHeader(std::string_view packet) {
  if (StartsWith(packet, kVorbisIdentification)) return ParseVorbis(packet);
  if (StartsWith(packet, kOpusHead)) return ParseOpus(packet);
  return OggStreamFormat{};
}

// The setup header ends with the mode list and a framing bit: a 6-bit count
// less one, then per mode a window flag (1 bit), a window type and a
// transform type (16 bits each, both 0) and a mapping number (8 bits, below
// 64). What comes before the list cannot be read without decoding the whole
// header, so the list is found from its end: each count of modes whose
// entries are all well formed and whose count field agrees is a candidate,
// and the longest candidate is the list.
std::optional<std::vector<bool>> VorbisModeFlags(std::string_view setup) {
  if (!StartsWith(setup, kVorbisSetup)) return std::nullopt;
  size_t framing = setup.size() * 8;
  while (framing > 0 && Bit(setup, framing - 1) == 0) --framing;
  if (framing == 0) return std::nullopt;
  --framing;  // the framing bit's own index; the modes end before it

  constexpr size_t kModeBits = 41;
  const size_t firstBit = kVorbisSetup.size() * 8;
  size_t count = 0;
  for (size_t modes = 1; modes <= 64 && framing >= firstBit + 6 + kModeBits * modes; ++modes) {
    const size_t start = framing - kModeBits * modes;
    if (Bits(setup, start + 1, 16) != 0 || Bits(setup, start + 17, 16) != 0 || Bits(setup, start + 33, 8) >= 64)
      break;
    if (Bits(setup, start - 6, 6) == modes - 1) count = modes;
  }
  if (count == 0) return std::nullopt;
  std::vector<bool> flags;
  for (size_t mode = 0; mode < count; ++mode) flags.push_back(Bit(setup, framing - kModeBits * (count - mode)) != 0);
  return flags;
}

int64_t OpusPacketSamples(std::string_view packet) {
  if (packet.empty()) return 0;
  const auto toc = static_cast<uint8_t>(packet[0]);
  const unsigned config = toc >> 3;
  static constexpr int64_t kSilk[] = {480, 960, 1920, 2880}, kCelt[] = {120, 240, 480, 960};
  const int64_t frame = config < 12 ? kSilk[config & 3] : config < 16 ? ((config & 1) ? 960 : 480) : kCelt[config & 3];
  int64_t frames = 1;
  switch (toc & 3) {
    case 0:
      break;
    case 1:
    case 2:
      frames = 2;
      break;
    default:
      frames = packet.size() < 2 ? 0 : static_cast<uint8_t>(packet[1]) & 0x3F;
  }
  return frames * frame;
}

PacketClock::PacketClock(const OggStreamFormat& format, std::vector<bool> vorbisModes)
    : format_(format), modes_(std::move(vorbisModes)), modeBits_(modes_.empty() ? 0 : BitsFor(modes_.size() - 1)) {}

int64_t PacketClock::Samples(std::string_view packet) {
  if (format_.codec == OggCodec::Opus) return OpusPacketSamples(packet);
  // An empty packet, a header packet (low bit set) or an unknown mode adds nothing.
  if (format_.codec != OggCodec::Vorbis || modes_.empty() || packet.empty() || (packet[0] & 1) != 0) return 0;
  const unsigned mode = (static_cast<uint8_t>(packet[0]) >> 1) & ((1u << modeBits_) - 1);
  if (mode >= modes_.size()) return 0;
  const uint32_t block = format_.blockSizes[modes_[mode] ? 1 : 0];
  const int64_t samples = lastBlock_ == 0 ? 0 : (lastBlock_ + block) / 4;
  lastBlock_ = block;
  return samples;
}
