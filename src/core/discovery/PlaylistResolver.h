#pragma once
// The playlist resolver: turns the address of a .pls, .m3u or .xspf playlist
// into the stream addresses it lists. One resolution at a time runs on a
// worker of its own; its results reach the front end on the main thread.
//
// The parsing steps are pure functions so that tests and fuzzers can drive
// them without a socket.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/Guarded.h"

class TcpClient;

enum class PlaylistKind : uint8_t { M3U = 0, PLS = 1, XSPF = 2 };

inline constexpr int kPlaylistConnectTimeoutMs = 5000;
inline constexpr int kPlaylistReadTimeoutMs = 2000;
inline constexpr const char* kPlaylistNotFound = "Playlist doesn't exists!";
inline constexpr const char* kPlaylistServerError = "Internal server error";

// Where a playlist is fetched from.
struct PlaylistTarget {
  std::string Host;
  std::string Path;  // without its leading "/"
  int32_t Port = 80;
  PlaylistKind Kind = PlaylistKind::M3U;
};

// The start action's test: the lower-case address ends in ".m3u", ".pls" or ".xspf".
bool IsPlaylistAddress(std::string_view address);

// The kind named by the last six characters of an address (after "http://"
// has been removed), or nothing when they name none the resolver reads.
std::optional<PlaylistKind> PlaylistKindOf(std::string_view address);

// Splits a playlist address into host, port, path and kind. Nothing when the
// kind is unknown or the port is not a decimal number: the request is dropped.
std::optional<PlaylistTarget> ParsePlaylistAddress(std::string_view address);

// The HTTP/1.0 request for a playlist, sent as one write.
std::string PlaylistRequest(const PlaylistTarget& target);

// The number between the first and the second blank of a status line;
// nothing without a second blank or when that text is not a number.
std::optional<int> PlaylistStatusCode(std::string_view statusLine);

// Picks stream addresses out of body lines as they arrive. Feed every line
// (without its line end) to Line; when the data has ended, pass what came after
// the last line end to End. When reading stops on a time-out or a broken
// connection, call nothing more: what was found so far stands.
class PlaylistBodyParser {
 public:
  explicit PlaylistBodyParser(PlaylistKind kind) : kind_(kind) {}

  void Line(std::string_view line);
  void End(std::string_view rest);

  const std::vector<std::string>& Addresses() const { return addresses_; }

 private:
  void Take(std::string address);

  PlaylistKind kind_;
  bool afterExtinf_ = false;
  bool ended_ = false;
  std::string lastLine_;
  std::vector<std::string> addresses_;
};

// A whole body at once: split at LF (a CR before it is dropped), the text after
// the last LF treated as data that ended without a line end.
std::vector<std::string> ParsePlaylistBody(PlaylistKind kind, std::string_view body);

struct PlaylistFetchResult {
  std::vector<std::string> Addresses;  // in the order found
  std::string Outcome;                 // kPlaylistNotFound, kPlaylistServerError or empty
};

// Connects `client` (made for target's host and port), sends the request and
// reads the answer. Never throws; a failure gives an empty result.
PlaylistFetchResult FetchPlaylist(const PlaylistTarget& target, TcpClient& client);

// The whole resolution on the calling thread, for the command line: nothing
// when the address is dropped before any connection.
std::optional<PlaylistFetchResult> ResolvePlaylist(std::string_view address);

class DownloadThread;

// One resolution: made by the main thread, which frees it in the completion step.
class TDownloader {
 public:
  ~TDownloader();

  // Main thread. Parses the address and starts the worker; returns at once.
  // An address that is dropped frees this resolver when it is the current one.
  void Download(std::string_view address);

  DownloadThread* Thread = nullptr;   // not owned, valid while Busy: the worker frees itself
  std::unique_ptr<TcpClient> Client;  // made and freed by the worker
  Guarded<bool> Busy;                 // from the start of the worker until the completion step
  std::string Host;
  std::string Path;  // without its leading "/"
  int32_t Port = 80;
  uint8_t Kind = 0;  // a PlaylistKind
};

// The resolution now running, or none. Main thread only.
extern std::unique_ptr<TDownloader> CurrentResolver;

// The start action's hand-over of a playlist address: does nothing while a
// resolution runs, otherwise makes the current resolver and calls Download.
// True when a resolution started.
bool StartPlaylistResolver(std::string_view address);

// Resolver workers that have not ended yet. A worker touches the front end
// until it ends, even after its completion step has run.
int RunningResolverWorkers();

// The worker of one resolution. It reaches its resolver through the pointer it
// was started with, hands the results to the main thread in one synchronous
// call, and frees itself when its body ends.
class DownloadThread {
 public:
  static void Start(TDownloader& resolver);

 private:
  explicit DownloadThread(TDownloader& resolver) : resolver_(resolver) {}
  void Execute();

  TDownloader& resolver_;
};
