#pragma once
// Ogg pages made and mended: laying whole packets out on pages of one
// logical stream, and renumbering a page. libogg computes every CRC.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Header type flags of a page.
inline constexpr uint8_t kOggContinued = 0x01;
inline constexpr uint8_t kOggBeginOfStream = 0x02;
inline constexpr uint8_t kOggEndOfStream = 0x04;

inline constexpr size_t kOggPageHeaderBytes = 27;
inline constexpr size_t kOggMaxSegments = 255;

struct OggPageHeader {
  uint8_t flags = 0;
  int64_t granule = -1;
  uint32_t serial = 0;
  uint32_t sequence = 0;
};

// One page: its header, the segment table `lacing` (at most 255 values) and
// the body, which must be as long as the table says; the CRC set.
std::string MakeOggPage(const OggPageHeader& header, std::span<const uint8_t> lacing, std::string_view body);

struct LaidOutPages {
  std::string bytes;
  uint32_t count = 0;
};

// Lays `packets` out, in order, on pages of stream `serial` numbered from
// `firstSequence`, the last packet ending the last page. They take exactly
// `wantedPages` pages when their segments allow it (each page holds one to
// 255 segments), else as few or as many as come closest. A page on which a
// packet ends carries `granule`, the others -1. `firstFlags` goes on the
// first page (kOggContinued is set on each page that goes on with a packet).
LaidOutPages LayOutPackets(uint32_t serial, uint32_t firstSequence, std::span<const std::string> packets,
                           int64_t granule, uint32_t wantedPages, uint8_t firstFlags = 0);

// The page at the front of `page` (at least its header and segment table,
// and the body they announce) gets the sequence number `sequence` and a new CRC.
void RenumberOggPage(std::span<char> page, uint32_t sequence);
uint32_t OggPageSequence(std::string_view page);
