#include "OggStation.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <stdexcept>

#include "sys/LittleEndian.h"
#include "tags/OggPages.h"
#include "tags/VorbisComments.h"

namespace station {

namespace {

std::string VorbisIdentification(const OggChainShape& shape) {
  std::string packet("\x01vorbis", 7);
  AppendLittleEndian(packet, uint32_t{0});  // version
  packet.push_back(static_cast<char>(shape.channels));
  AppendLittleEndian(packet, shape.sampleRate);
  AppendLittleEndian(packet, int32_t{0});       // maximum bit rate
  AppendLittleEndian(packet, int32_t{128000});  // nominal
  AppendLittleEndian(packet, int32_t{0});       // minimum
  packet.push_back(static_cast<char>(0xB8));    // windows of 256 and 2048 samples
  packet.push_back('\x01');
  return packet;
}

// A setup header that holds no codebooks a decoder could use, but ends with
// a mode list as libvorbis writes it: mode 0 with the short window, mode 1
// with the long one.
std::string VorbisSetup() {
  oggpack_buffer bits;
  oggpack_writeinit(&bits);
  for (int i = 0; i < 7; ++i) oggpack_write(&bits, static_cast<unsigned long>("\x05vorbis"[i]) & 0xFF, 8);
  for (int i = 0; i < 24; ++i) oggpack_write(&bits, 0x5A ^ static_cast<unsigned long>(i), 8);  // stands for the codebooks
  oggpack_write(&bits, 1, 6);  // two modes
  for (unsigned long flag : {0ul, 1ul}) {
    oggpack_write(&bits, flag, 1);
    oggpack_write(&bits, 0, 16);
    oggpack_write(&bits, 0, 16);
    oggpack_write(&bits, flag, 8);  // the mapping
  }
  oggpack_write(&bits, 1, 1);  // framing
  std::string packet(reinterpret_cast<const char*>(oggpack_get_buffer(&bits)), static_cast<size_t>(oggpack_bytes(&bits)));
  oggpack_writeclear(&bits);
  return packet;
}

std::string OpusHead() {
  std::string packet = "OpusHead";
  packet.push_back('\x01');  // version
  packet.push_back('\x02');  // channels
  AppendLittleEndian(packet, static_cast<uint16_t>(kOggStationPreSkip));
  AppendLittleEndian(packet, uint32_t{48000});
  AppendLittleEndian(packet, int16_t{0});  // gain
  packet.push_back('\0');                  // mapping family
  return packet;
}

VorbisComments Comments(const OggChainShape& shape) {
  VorbisComments comments;
  comments.vendor = "Airwavebottler test station";
  if (!shape.artist.empty()) comments.fields.push_back("ARTIST=" + shape.artist);
  if (!shape.title.empty()) comments.fields.push_back("TITLE=" + shape.title);
  for (const std::string& field : shape.extraComments) comments.fields.push_back(field);
  return comments;
}

bool IsOpus(const OggChainShape& shape) { return shape.codec == OggCodec::Opus; }

uint32_t HeaderPageCount(const OggChainShape& shape) {
  std::vector<std::string> packets = OggChainHeaderPackets(shape);
  return 1 + LayOutPackets(shape.serial, 1, packets, 0, 1).count;
}

// Packet `index` of the chain's audio: a long-window Vorbis packet (mode 1),
// or a 20 ms CELT frame, then filler.
std::string AudioPacket(const OggChainShape& shape, int64_t index) {
  std::string packet(std::max<size_t>(shape.packetBytes, 2), '\0');
  packet[0] = IsOpus(shape) ? static_cast<char>(31 << 3) : static_cast<char>(1 << 1);
  for (size_t i = 1; i < packet.size(); ++i) packet[i] = static_cast<char>((index * 31 + static_cast<int64_t>(i) * 7 + shape.serial) & 0xFF);
  return packet;
}

int64_t SamplesBefore(const OggChainShape& shape, int64_t packets) {
  if (IsOpus(shape)) return packets * kOpusPacketSamples;
  // The first Vorbis packet adds nothing.
  return std::max<int64_t>(0, packets - 1) * kVorbisPacketSamples;
}

}  // namespace

std::vector<std::string> OggChainHeaderPackets(const OggChainShape& shape) {
  if (IsOpus(shape)) return {BuildCommentHeader(Comments(shape), CommentFlavour::Opus)};
  return {BuildCommentHeader(Comments(shape), CommentFlavour::Vorbis), VorbisSetup()};
}

std::string OggChainHeaderPages(const OggChainShape& shape) {
  const std::vector<std::string> first = {IsOpus(shape) ? OpusHead() : VorbisIdentification(shape)};
  std::string pages = LayOutPackets(shape.serial, 0, first, 0, 1, kOggBeginOfStream).bytes;
  pages += LayOutPackets(shape.serial, 1, OggChainHeaderPackets(shape), 0, 1).bytes;
  return pages;
}

int64_t OggChainGranule(const OggChainShape& shape, int page) {
  return shape.startGranule + SamplesBefore(shape, static_cast<int64_t>(page + 1) * shape.packetsPerPage);
}

std::string OggChainAudioPages(const OggChainShape& shape, int first, int count) {
  const uint32_t firstSequence = HeaderPageCount(shape);
  const int last = count < 0 ? shape.audioPages : std::min(shape.audioPages, first + count);
  std::string pages;
  for (int page = first; page < last; ++page) {
    std::vector<std::string> packets;
    for (int i = 0; i < shape.packetsPerPage; ++i)
      packets.push_back(AudioPacket(shape, static_cast<int64_t>(page) * shape.packetsPerPage + i));
    const uint8_t flags = shape.endOfStream && page == shape.audioPages - 1 ? kOggEndOfStream : 0;
    pages += LayOutPackets(shape.serial, firstSequence + static_cast<uint32_t>(page), packets, OggChainGranule(shape, page), 1, flags).bytes;
  }
  return pages;
}

std::string OggChainBytes(const OggChainShape& shape) { return OggChainHeaderPages(shape) + OggChainAudioPages(shape); }

int64_t OggChainSamples(const OggChainShape& shape) {
  const int64_t samples = SamplesBefore(shape, static_cast<int64_t>(shape.audioPages) * shape.packetsPerPage);
  return IsOpus(shape) ? samples - kOggStationPreSkip : samples;
}

OggChainedStream::OggChainedStream(OggChainShape shape, uint64_t chains, std::string (*titles)(uint64_t))
    : shape_(std::move(shape)), chains_(chains), titles_(titles) {
  shape_.title = titles_(0);
  headerBytes_ = OggChainHeaderPages(shape_).size();
  audio_ = OggChainAudioPages(shape_);
}

const std::string& OggChainedStream::HeaderPagesOf(uint64_t chain) const {
  if (chain != cachedChain_) {
    OggChainShape shape = shape_;
    shape.title = titles_(chain);
    cachedHeaders_ = OggChainHeaderPages(shape);
    if (cachedHeaders_.size() != headerBytes_) throw std::logic_error("the titles of a chained stream differ in length");
    cachedChain_ = chain;
  }
  return cachedHeaders_;
}

std::string OggChainedStream::Bytes(uint64_t offset, size_t count) const {
  std::string out;
  out.reserve(count);
  while (count > 0 && offset < Size()) {
    const uint64_t chain = offset / ChainBytes();
    const uint64_t at = offset % ChainBytes();
    std::string_view part = at < headerBytes_ ? std::string_view(HeaderPagesOf(chain)).substr(at)
                                              : std::string_view(audio_).substr(at - headerBytes_);
    part = part.substr(0, count);
    out.append(part);
    offset += part.size();
    count -= part.size();
  }
  return out;
}

}  // namespace station
