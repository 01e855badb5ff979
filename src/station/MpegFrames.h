#pragma once
// A stream of silent MPEG-1 Layer III frames at 128 kbit/s, 44100 Hz, joint
// stereo. A frame there is 417 or 418 bytes (417 47/49 on average); padding
// 47 frames of every 49 keeps the stream at exactly 16000 bytes a second, so
// the stream repeats every 49 frames, 20480 bytes or 1.28 seconds.
//
// Each frame is a header, side information that gives every granule and
// channel zero bits of main data, and zero bytes: a decoder turns it into
// silence without complaint.

#include <cstddef>
#include <cstdint>
#include <string>

namespace station {

constexpr int kMpegBitrate = 128000;
constexpr int kMpegSampleRate = 44100;
constexpr int kMpegSamplesPerFrame = 1152;
constexpr uint64_t kMpegBytesPerSecond = kMpegBitrate / 8;
constexpr uint64_t kMpegFramesPerPeriod = 49;
constexpr uint64_t kMpegPeriodBytes = 20480;

// The size of frame `index` of the stream (417 or 418).
size_t MpegFrameSize(uint64_t index);
// `count` bytes of the frame stream from byte `offset` on; frame 0 starts at
// offset 0. Fits IcyServerOptions::audio.
std::string MpegFrameStream(uint64_t offset, size_t count);

}  // namespace station
