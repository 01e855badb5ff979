#pragma once
// The playlist resolver: turns the address of a .pls, .m3u or .xspf playlist
// into the stream addresses it lists. One resolution at a time runs on a
// worker of its own; its results reach the front end on the main thread,
// which records the last address found.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/PlaylistParser.h"
#include "sys/Guarded.h"

class TcpClient;
class Worker;

inline constexpr int kPlaylistConnectTimeoutMs = 5000;
inline constexpr int kPlaylistReadTimeoutMs = 2000;

// A playlist that leads to a playlist is followed this many times in a row;
// the next start of one ends the chain with Lang.TooManyPlaylists.
inline constexpr int kMaxPlaylistHopsInARow = 10;

struct PlaylistFetchResult {
  std::vector<std::string> Addresses;  // in the order found
  std::string Outcome;                 // kPlaylistNotFound, kPlaylistServerError or empty
  // Why no answer was read: the connection could not be made (its reason in
  // the chosen language), the certificate failed, the request did not go out.
  std::string Failure;
};

// Connects `client` (made for target's host and port), sends the request and
// reads the answer. Never throws; a failure gives an empty result with its
// reason, unless the client was closed here (a stop).
PlaylistFetchResult FetchPlaylist(const PlaylistTarget& target, TcpClient& client);

namespace GetPlayListUnit {

// One resolution: made by the main thread, which drops it in the completion step.
class TDownloader {
 public:
  // Main thread. Parses the address and starts the worker; returns at once.
  // An address that is dropped frees this resolver when it is the current one.
  void Download(std::string_view address);

  std::shared_ptr<Worker> Thread;     // the worker of this resolution
  std::shared_ptr<TcpClient> Client;  // made and freed by the worker
  Guarded<bool> Busy;                 // from the start of the worker until the completion step
  std::string Host;
  std::string Path;  // without its leading "/"
  int32_t Port = 80;
  uint8_t Kind = 0;     // a PlaylistKind
  bool Secure = false;  // fetched over TLS
  // Resolutions before this one that led to it, each by the start that its
  // completion pressed.
  int Hops = 0;
};

}  // namespace GetPlayListUnit

// The resolution now running, or none. Main thread only.
extern std::shared_ptr<GetPlayListUnit::TDownloader> CurrentResolver;

// The start action's hand-over of a playlist address: does nothing while a
// resolution runs, otherwise makes the current resolver and calls Download.
// A start that a resolution's completion pressed continues its chain, which
// ends (Lang.TooManyPlaylists on the console line) after
// kMaxPlaylistHopsInARow. True when a resolution started.
bool StartPlaylistResolver(std::string_view address);

// Cancels the running resolution: its connection is closed and its result
// dropped, so no address is added and nothing starts. Main thread.
void CancelPlaylistResolution();

// A resolution is running (main thread).
bool PlaylistResolutionRunning();

// Resolver workers that have not ended and been joined yet.
int RunningResolverWorkers();

// The body of a resolution's worker: fetches and parses, then hands the
// results to the main thread in one synchronous call.
class DownloadThread {
 public:
  static void Execute(Worker& worker, std::shared_ptr<GetPlayListUnit::TDownloader> resolver);
};
