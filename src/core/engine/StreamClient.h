#pragma once
// The one recording state: written by the recording worker, read by the
// windows' timers and copied for the documents. Text fields and the song list
// are copied under their locks; counters, time stamps and flags are atomic.
// StartTime and SongStart are readings of the clock of durations (MonotonicNow).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "documents/DocumentFile.h"
#include "documents/Song.h"
#include "net/TcpClient.h"
#include "sys/Guarded.h"
#include "text/Clock.h"

inline constexpr size_t kTitleMax = 255;
inline constexpr size_t kExtensionMax = 5;
inline constexpr size_t kBitrateMax = 12;
inline constexpr size_t kSongTimeMax = 16;

// The songs of the recording, in order of arrival, with their count.
class SongList {
 public:
  TSongs Copy() const;
  size_t Count() const;
  void Clear();
  void Append(TSong song);
  // Replaces the Duration of the entry at `index` (no effect when out of range).
  void SetDuration(size_t index, std::string duration);
  void SetExactLength(size_t index, TDateTime length);
  std::string LastTitle() const;

 private:
  mutable std::mutex mutex_;
  TSongs songs_;
};

struct TStreamClient {
  // The connection of the running recording; empty between recordings.
  std::shared_ptr<TcpClient> Connection() const;
  void SetConnection(std::shared_ptr<TcpClient> client);
  // Closes the running recording's connection, if any (any thread).
  void CloseConnection() const;
  int32_t BlockSize() const;  // the connection's block size, default 32768 without one
  // The documents (CUE sheet, song list, playlist) that the running or the
  // last recording has written; a new set for each recording.
  std::shared_ptr<RecordingDocuments> Documents() const;
  void StartDocuments();

  // The address is served over TLS ("https://"); set with Host, Port and Path.
  Guarded<bool> Secure;
  GuardedString Host;
  Guarded<int32_t> Port{80};
  GuardedString Path;
  GuardedString FileName;
  GuardedString FirstFileName;
  GuardedString FolderName;
  Guarded<int32_t> TrackNumber;
  GuardedString Extension;
  GuardedString StreamName;
  GuardedString Genre;
  GuardedString ContentType;
  GuardedString Bitrate;
  GuardedString CurrentTitle;
  GuardedString ServerInfo;
  GuardedString Description;
  GuardedString UserAgent;
  Guarded<int32_t> MetaInterval;
  Guarded<int32_t> MetaBytes;
  Guarded<bool> IsConnected;
  Guarded<int64_t> BufferFill;
  Guarded<int64_t> TotalRead;
  Guarded<int64_t> LastWrite;
  Guarded<TDateTime> StartTime;
  Guarded<TDateTime> SongStart;
  Guarded<double> ReceivedBytes;
  Guarded<double> SentBytes;
  SongList Songs;
  Guarded<int32_t> SongCount;
  GuardedString StopReason;
  Guarded<bool> OggMode;
  // An Ogg stream's audio as its identification header gives it: "Vorbis"
  // or "Opus" (empty for another stream), the sample rate and channels.
  GuardedString Codec;
  Guarded<int32_t> SampleRate;
  Guarded<int32_t> Channels;
  // Counts the recordings of the program's run: which one the state is of.
  Guarded<uint64_t> RecordingNumber;
  // Why a document of the last recording could not be written (the last
  // such failure); empty when every one was.
  GuardedString DocumentFailure;

 private:
  mutable std::mutex connectionMutex_;
  std::shared_ptr<TcpClient> connection_;
  std::shared_ptr<RecordingDocuments> documents_;
};

extern TStreamClient StreamClient;
