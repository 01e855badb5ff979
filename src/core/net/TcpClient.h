#pragma once
// A TCP client over POSIX sockets with connect and read time-outs, a receive
// buffer with line reads, and a Close that any thread may call: a read or
// connect pending in another thread then fails at once. With Transport::Tls
// the connection runs TLS below the receive buffer (see TlsSession.h); every
// read and write works the same over both. A connection goes through the
// proxy that the environment names for it (see Proxy.h): an https one
// through a CONNECT tunnel, a plain one with its requests in the form that a
// proxy takes (WriteRequest).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/NetErrors.h"
#include "net/Proxy.h"
#include "sys/Guarded.h"

struct TcpTimeouts {
  int connectMs = 2500;
  int readMs = 25000;
};

// The time limits that the engine gives new connections. Tests shorten them.
TcpTimeouts EngineTimeouts();
void SetEngineTimeoutsForTesting(TcpTimeouts timeouts);

enum class Transport { Tcp, Tls };

class TlsSession;

class TcpClient {
 public:
  static constexpr size_t kMaxLineLength = 16384;
  static constexpr int32_t kDefaultBlockSize = 32768;

  TcpClient(std::string host, int port, Transport transport = Transport::Tcp);
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  void SetConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
  void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }
  int ReadTimeout() const { return readTimeoutMs_; }

  Transport GetTransport() const { return transport_; }

  // Throws TcpError when the server cannot be reached in time, its Failure()
  // saying why (a time-out, a refusal, a name that does not resolve, a
  // network out of reach, a port outside 1 to 65535). Over TLS the trust
  // store is loaded first, outside the connect time-out; the handshake,
  // certificate check included, counts within it; a certificate that fails
  // the check fails the connect with a TlsError naming why. A Close meanwhile
  // fails it with "Connection closed.". An IPv6 literal may keep its brackets.
  // Through a proxy, a failure to reach it or a tunnel that it refuses
  // throws a TcpError that names the proxy (never its credentials).
  void Connect();
  bool Connected() const;

  void Write(std::string_view bytes);
  void WriteLine(std::string_view text);  // text followed by CR LF
  // Writes an HTTP request as written for the server ("GET /path ..."): as
  // it is, or to a plain-http proxy with its target in absolute form and the
  // proxy's credentials. Returns the bytes written.
  size_t WriteRequest(std::string_view request);
  // The proxy that Connect went through, if any.
  const std::optional<ProxyServer>& Proxy() const { return proxy_; }

  // A line without its CR LF or LF. A line that does not complete within the
  // read time-out comes back empty (its bytes stay buffered); a line longer
  // than kMaxLineLength or a closed connection throws.
  std::string ReadLine();
  // The same, but false (with `line` untouched) when the line did not
  // complete within the read time-out.
  bool TryReadLine(std::string& line);
  uint8_t ReadByte();
  std::string ReadString(size_t count);
  // At least one byte and at most `max`, as soon as any are there. The view
  // stays valid until the next read.
  std::string_view ReadAvailable(size_t max);
  // The bytes received (and decrypted) but not yet read, removed from the buffer.
  std::string TakeBuffered();

  // Safe from any thread; idempotent.
  void Close();
  // Close has been called (as opposed to the server closing the connection).
  bool ClosedHere() const { return closed_; }
  // The server closed the connection in order (the worker's thread).
  bool PeerClosed() const { return peerClosed_; }

  Guarded<int32_t> BlockSize{kDefaultBlockSize};

 private:
  // Waits for data and appends it to the buffer; false on a read time-out.
  bool Fill();
  bool FillTls(std::chrono::steady_clock::time_point deadline);
  // A connected socket to `host`:`port`, or a TcpError.
  int OpenSocket(const std::string& host, int port, std::chrono::steady_clock::time_point deadline);
  // Asks the proxy on the connected `fd` for a tunnel to the server; closes
  // `fd` and throws when it does not open one.
  void OpenTunnel(int fd, std::chrono::steady_clock::time_point deadline);
  // Runs the TLS handshake on the connected `fd`; closes it and throws on failure.
  void StartTls(int fd, std::chrono::steady_clock::time_point deadline);
  [[noreturn]] void ThrowClosed() const;

  std::string host_;
  int port_;
  Transport transport_;
  int connectTimeoutMs_;
  int readTimeoutMs_;
  std::atomic<int> fd_{-1};  // set by Connect, read by Close on another thread
  int wakeFd_ = -1;
  std::unique_ptr<TlsSession> tls_;  // only the thread that connects and reads uses it
  std::optional<ProxyServer> proxy_;
  std::atomic<bool> closed_{false};
  bool peerClosed_ = false;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
};
