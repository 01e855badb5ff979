#include "engine/OggClock.h"

#include <algorithm>

namespace {

// Pages looked at for the start before the first granule position is taken as it.
constexpr int kMaxPagesWithoutGranule = 64;
// Far beyond any recording (some 20 years at 48 kHz), and far from overflow.
constexpr int64_t kMaxSamples = int64_t{1} << 45;

}  // namespace

OggSegmentClock::OggSegmentClock(const OggStreamFormat& format, std::vector<bool> vorbisModes, uint32_t serial,
                                 bool afterHeaders)
    : format_(format), serial_(serial), afterHeaders_(afterHeaders), packets_(format, std::move(vorbisModes)) {
  ogg_stream_init(&stream_, static_cast<int>(serial_));
  // A stream state starts expecting page 0; any first page is welcome here.
  ogg_stream_reset_serialno(&stream_, static_cast<int>(serial_));
  streamOpen_ = true;
}

OggSegmentClock::~OggSegmentClock() { CloseStream(); }

void OggSegmentClock::CloseStream() {
  if (streamOpen_) ogg_stream_clear(&stream_);
  streamOpen_ = false;
}

void OggSegmentClock::AddPage(ogg_page& page) {
  const int64_t granule = ogg_page_granulepos(&page);
  if (!start_) {
    if (ogg_stream_pagein(&stream_, &page) == 0) {
      ogg_packet packet;
      int result;
      while ((result = ogg_stream_packetout(&stream_, &packet)) != 0) {
        if (result < 0) continue;  // a gap; the packets after it still count
        counted_ += packets_.Samples({reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes)});
      }
    }
    if (granule < 0) {
      if (++pagesWithoutGranule_ > kMaxPagesWithoutGranule) counted_ = 0;
      return;
    }
    start_ = granule - std::min(counted_, granule);
    CloseStream();
  }
  if (granule < 0) return;
  const int64_t skip = afterHeaders_ && format_.codec == OggCodec::Opus ? format_.preSkip : 0;
  // Both are at least 0: their difference cannot overflow.
  const int64_t span = granule - *start_;
  if (span > skip) samples_ = std::max(samples_, std::min(span - skip, kMaxSamples));
}

double OggSegmentClock::Seconds() const {
  return format_.sampleRate == 0 ? 0.0 : static_cast<double>(samples_) / format_.sampleRate;
}
