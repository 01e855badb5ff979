#include "tags/OggPages.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <vector>

#include "sys/LittleEndian.h"

namespace {

constexpr size_t kSequenceAt = 18;

void SetChecksum(char* page, size_t headerBytes, size_t bodyBytes) {
  ogg_page view;
  view.header = reinterpret_cast<unsigned char*>(page);
  view.header_len = static_cast<long>(headerBytes);
  view.body = reinterpret_cast<unsigned char*>(page + headerBytes);
  view.body_len = static_cast<long>(bodyBytes);
  ogg_page_checksum_set(&view);
}

// The lacing values of whole packets: 255 for each full segment, then the
// rest (0 when the packet is a multiple of 255 bytes long).
std::vector<uint8_t> Lacing(std::span<const std::string> packets, std::vector<size_t>& packetEnds) {
  std::vector<uint8_t> lacing;
  for (const std::string& packet : packets) {
    lacing.insert(lacing.end(), packet.size() / 255, 255);
    lacing.push_back(static_cast<uint8_t>(packet.size() % 255));
    packetEnds.push_back(lacing.size());
  }
  return lacing;
}

}  // namespace

std::string MakeOggPage(const OggPageHeader& header, std::span<const uint8_t> lacing, std::string_view body) {
  std::string page = "OggS";
  page.push_back('\0');  // version
  page.push_back(static_cast<char>(header.flags));
  AppendLittleEndian(page, header.granule);
  AppendLittleEndian(page, header.serial);
  AppendLittleEndian(page, header.sequence);
  AppendLittleEndian(page, uint32_t{0});  // the CRC, set below
  page.push_back(static_cast<char>(lacing.size()));
  page.append(lacing.begin(), lacing.end());
  const size_t headerBytes = page.size();
  page.append(body);
  SetChecksum(page.data(), headerBytes, body.size());
  return page;
}

LaidOutPages LayOutPackets(uint32_t serial, uint32_t firstSequence, std::span<const std::string> packets,
                           int64_t granule, uint32_t wantedPages, uint8_t firstFlags) {
  LaidOutPages out;
  if (packets.empty()) return out;
  std::vector<size_t> packetEnds;
  const std::vector<uint8_t> lacing = Lacing(packets, packetEnds);
  std::string body;
  for (const std::string& packet : packets) body += packet;

  const size_t segments = lacing.size();
  const size_t fewest = std::max<size_t>(1, (segments + kOggMaxSegments - 1) / kOggMaxSegments);
  const size_t pages = std::clamp<size_t>(wantedPages, fewest, std::max(fewest, segments));

  size_t segment = 0, offset = 0;
  bool continued = false;
  for (size_t page = 0; page < pages; ++page) {
    // As full as possible while leaving at least one segment for each page to come.
    const size_t take = std::min(kOggMaxSegments, segments - segment - (pages - page - 1));
    size_t bytes = 0;
    for (size_t i = segment; i < segment + take; ++i) bytes += lacing[i];
    const bool endsPacket = std::any_of(packetEnds.begin(), packetEnds.end(),
                                        [&](size_t end) { return end > segment && end <= segment + take; });
    OggPageHeader header;
    header.flags = static_cast<uint8_t>((page == 0 ? firstFlags : 0) | (continued ? kOggContinued : 0));
    header.granule = endsPacket ? granule : -1;
    header.serial = serial;
    header.sequence = firstSequence + static_cast<uint32_t>(page);
    out.bytes += MakeOggPage(header, std::span(lacing).subspan(segment, take),
                             std::string_view(body).substr(offset, bytes));
    continued = lacing[segment + take - 1] == 255;
    segment += take;
    offset += bytes;
  }
  out.count = static_cast<uint32_t>(pages);
  return out;
}

void RenumberOggPage(std::span<char> page, uint32_t sequence) {
  const size_t segments = static_cast<uint8_t>(page[26]);
  const size_t headerBytes = kOggPageHeaderBytes + segments;
  size_t bodyBytes = 0;
  for (size_t i = 0; i < segments; ++i) bodyBytes += static_cast<uint8_t>(page[kOggPageHeaderBytes + i]);
  WriteLittleEndian(page.data() + kSequenceAt, sequence);
  SetChecksum(page.data(), headerBytes, bodyBytes);
}

uint32_t OggPageSequence(std::string_view page) { return ReadLittleEndian<uint32_t>(page, kSequenceAt); }
