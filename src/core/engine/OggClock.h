#pragma once
// How long a run of pages of one Vorbis or Opus stream plays, from the
// granule positions of its pages: exact to the sample, as a decoder plays it.
//
// A granule position is the stream's sample count at the end of the last
// packet that ends on its page. Where the run begins is found from its first
// pages: their granule position less the samples of the packets on them. So
// a run that joins a stream in the middle (a station's burst, a reconnect)
// is timed from its first packet, not from the start of the stream.

#include <ogg/ogg.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/OggCodec.h"

class OggSegmentClock {
 public:
  // `afterHeaders`: the run starts right after the stream's headers in its
  // file, where an Opus decoder drops the stream's pre-skip.
  OggSegmentClock(const OggStreamFormat& format, std::vector<bool> vorbisModes, uint32_t serial, bool afterHeaders);
  ~OggSegmentClock();
  OggSegmentClock(const OggSegmentClock&) = delete;
  OggSegmentClock& operator=(const OggSegmentClock&) = delete;

  // Each page of the run's stream, in order.
  void AddPage(ogg_page& page);
  // Samples from the run's start to its last granule position; 0 until known.
  int64_t Samples() const { return samples_; }
  double Seconds() const;

 private:
  void CloseStream();

  OggStreamFormat format_;
  uint32_t serial_;
  bool afterHeaders_;
  PacketClock packets_;
  std::optional<int64_t> start_;
  int64_t counted_ = 0;  // samples of the packets seen before the start was known
  int pagesWithoutGranule_ = 0;
  int64_t samples_ = 0;
  ogg_stream_state stream_{};
  bool streamOpen_ = false;
};
