#include "MpegFrames.h"

#include "PeriodicBytes.h"

#include <algorithm>

namespace station {

namespace {

// 144 * 128000 / 44100 = 417 + 47/49 bytes per frame.
constexpr uint64_t kFrameBytes = 417;
constexpr uint64_t kPaddedPerPeriod = 47;

// Frame header: sync, MPEG-1, Layer III, no CRC | bitrate index 9 (128
// kbit/s), 44100 Hz, padding bit | joint stereo, no mode extension, original.
constexpr unsigned char kHeader[4] = {0xFF, 0xFB, 0x90, 0x44};
constexpr unsigned char kPaddingBit = 0x02;

// The padded frames are those where the running fraction n * 47/49 passes
// a whole number, which spreads them evenly.
bool IsPadded(uint64_t index) {
  return (index + 1) * kPaddedPerPeriod / kMpegFramesPerPeriod >
         index * kPaddedPerPeriod / kMpegFramesPerPeriod;
}

const std::string& Period() {
  static const std::string period = [] {
    std::string bytes;
    bytes.reserve(kMpegPeriodBytes);
    for (uint64_t i = 0; i < kMpegFramesPerPeriod; ++i) {
      std::string frame(MpegFrameSize(i), '\0');
      std::copy(std::begin(kHeader), std::end(kHeader), frame.begin());
      if (IsPadded(i)) frame[2] = static_cast<char>(kHeader[2] | kPaddingBit);
      // The 32 bytes of side information that follow stay zero: main data
      // begins here, and every granule holds zero bits of it.
      bytes += frame;
    }
    return bytes;
  }();
  return period;
}

}  // namespace

size_t MpegFrameSize(uint64_t index) {
  return kFrameBytes + (IsPadded(index % kMpegFramesPerPeriod) ? 1 : 0);
}

std::string MpegFrameStream(uint64_t offset, size_t count) { return PeriodicBytes(Period(), offset, count); }

}  // namespace station
