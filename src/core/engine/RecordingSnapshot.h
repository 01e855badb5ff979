#pragma once
// One copy of the recording state for the windows' timers: every text field
// and the song list copied under their locks, the counters read once, so that
// a display is built from one consistent state and formatted outside the locks.
// The displays that show durations take a `now` of MonotonicNow().

#include <cstdint>
#include <string>

#include "engine/StreamClient.h"
#include "text/Clock.h"

struct RecordingSnapshot {
  bool IsConnected = false;
  std::string Host;
  int32_t Port = 80;
  std::string Path;
  std::string FileName;
  std::string FirstFileName;
  std::string Extension;
  std::string StreamName;
  std::string Genre;
  std::string ContentType;
  std::string Bitrate;
  std::string CurrentTitle;
  std::string ServerInfo;
  std::string Description;
  int32_t MetaInterval = 0;
  int32_t MetaBytes = 0;
  int64_t TotalRead = 0;
  TDateTime StartTime = 0;  // on the clock of durations (MonotonicNow)
  TDateTime SongStart = 0;
  uint64_t RecordingNumber = 0;
  TSongs Songs;  // SongCount is Songs.size(): the list and its count from one copy
  std::string StopReason;
  std::string Codec;
  int32_t SampleRate = 0;
  int32_t Channels = 0;
};

RecordingSnapshot TakeRecordingSnapshot();
