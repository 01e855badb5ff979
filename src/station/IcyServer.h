#pragma once
// An ICY stream server on 127.0.0.1, run on threads of its own inside the
// calling process. Tests use it to serve known audio and metadata and to
// inject faults; the benchmarks use it as a fast source; the demo station
// is one configuration of it. Every server stops by itself after its
// lifetime, so a forgotten one never keeps a test process alive.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace station {

struct IcyServerOptions {
  std::string statusLine = "ICY 200 OK";
  // Raw header lines without line end, sent in order after the status line,
  // e.g. "icy-name:Test", "icy-metaint:16000". Nothing is added on its own.
  std::vector<std::string> headers;
  // Ends the status line and every header line; the empty line after the
  // headers is this text alone.
  std::string lineEnd = "\r\n";

  // Audio bytes between metadata blocks; 0 = plain audio, no blocks.
  int metaInterval = 16000;
  // The audio bytes for stream offset `offset` (counting audio only), exactly
  // `count` of them. Unset: DeterministicAudio, served from a precomputed
  // table without a call per piece.
  std::function<std::string(uint64_t offset, size_t count)> audio;
  // The metadata text sent after audio block `block` (0-based). An empty
  // text is sent as length byte 0; others are padded with zero bytes to a
  // multiple of 16, and a text longer than 4080 bytes is cut. Unset: length
  // byte 0 after every block.
  std::function<std::string(uint64_t block)> metadata;
  // If set, the exact bytes after audio block `block`, length byte included;
  // it overrides `metadata` (for length bytes that disagree with the text,
  // missing padding and the like).
  std::function<std::string(uint64_t block)> rawMetadata;

  // Close the connection cleanly after this many audio bytes. When the limit
  // falls on the end of a block, that block's metadata is still sent, so a
  // client keeps every complete block.
  uint64_t audioLimit = UINT64_MAX;
  // Pacing of the audio; 0 = as fast as the client reads.
  double bytesPerSecond = 0;
  // Audio bytes sent at once before the pacing starts (as real servers fill
  // a player's buffer).
  uint64_t burstBytes = 0;
  // At most this many bytes per write (0 = no limit) and a pause after each
  // write, so that a client sees the answer arrive in small pieces (lines
  // and blocks split across reads). A limit turns on TCP_NODELAY.
  size_t maxWrite = 0;
  int writePauseMs = 0;

  // Fault: close after this many body bytes (audio and metadata, counted
  // after the empty line that ends the headers).
  std::optional<uint64_t> closeAfterStreamBytes;
  // With closeAfterStreamBytes: end with a reset (SO_LINGER 0) instead of
  // FIN. The bytes before it are delivered first.
  bool reset = false;
  // Fault: stop sending after this many body bytes and keep the connection
  // open until the client closes it or the server stops.
  std::optional<uint64_t> stallAfterStreamBytes;
  // Fault: read the request, then send nothing at all (no status line).
  bool silent = false;
  // If set: exactly these bytes are the whole answer, status line and
  // headers included; then the connection is closed.
  std::string rawResponse;

  // The stream offset of the first audio byte, so that a connection can pick
  // up where an earlier one broke off. Metadata blocks are numbered from
  // audioStart / metaInterval on; audioLimit counts from offset 0.
  uint64_t audioStart = 0;
  // If set, called for each accepted connection (numbered from 0 in the
  // order of acceptance) with a copy of these options, which it may change
  // for that connection alone: a fault on the first connection only, a
  // second one that goes on where the first broke off, a refusal from some
  // connection on. Runs on the connection's thread.
  std::function<void(size_t connection, IcyServerOptions& options)> forConnection;

  // The server stops by itself after this many milliseconds.
  int lifetimeMs = 60000;
  // Connections served at the same time; further ones are closed at once.
  int maxConnections = 16;
};

class IcyServer {
 public:
  explicit IcyServer(IcyServerOptions options);
  ~IcyServer();  // stops and joins
  IcyServer(const IcyServer&) = delete;
  IcyServer& operator=(const IcyServer&) = delete;

  int Port() const { return port_; }
  // The raw request texts received, one per accepted connection in the order
  // of acceptance; bytes that the client sends later on the same connection
  // are appended to its text.
  std::vector<std::string> Requests() const;
  int ConnectionCount() const { return accepted_.load(); }
  // Waits until `count` connections have sent their request (or the server
  // stops, or `timeoutMs` passes); true when they have.
  bool WaitForRequests(size_t count, int timeoutMs) const;
  // Idempotent; closes every connection and joins the threads.
  void Stop();

 private:
  struct Connection {
    int fd = -1;
    size_t index = 0;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  class Session;

  void AcceptLoop();
  void Serve(Connection& connection);
  void AppendRequest(size_t index, std::string_view bytes, bool complete);
  bool Stopping() const;
  void ReapFinished();

  IcyServerOptions options_;
  int listenFd_ = -1;
  int wakeFd_ = -1;  // eventfd, readable once the server stops
  int port_ = 0;
  int64_t deadlineNs_ = 0;  // steady clock
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::mutex stopMutex_;
  std::thread acceptThread_;
  std::list<Connection> connections_;  // only the accept thread touches it

  mutable std::mutex requestsMutex_;
  mutable std::condition_variable requestsChanged_;
  std::vector<std::string> requests_;
  size_t completeRequests_ = 0;
};

// One metadata block as sent after an audio block: the length byte, the text
// (cut to 4080 bytes) and zero bytes up to a multiple of 16.
std::string IcyMetadataBlock(std::string_view text);

// A fixed, reproducible byte pattern: byte i of the stream is a function of
// i alone. Its period (1000003, a prime) divides no metadata interval or
// block size in use, so a lost or repeated block shows as a mismatch.
std::string DeterministicAudio(uint64_t offset, size_t count);
constexpr uint64_t kDeterministicAudioPeriod = 1000003;

}  // namespace station
