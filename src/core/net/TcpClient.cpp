#include "net/TcpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "net/HostPort.h"
#include "net/TlsSession.h"
#include "text/TextUtil.h"

namespace {

constexpr size_t kBufferSize = 256 * 1024;

std::mutex timeoutsMutex;
TcpTimeouts engineTimeouts;

std::string ErrorText(int error) {
  switch (error) {
    case ECONNRESET:
      return "Connection reset by peer.";
    case ECONNREFUSED:
      return "Connection refused.";
    case ETIMEDOUT:
      return "Connection timed out.";
    case ENETUNREACH:
    case ENETDOWN:
    case EADDRNOTAVAIL:  // no address of the family to send from (IPv6 without a route)
      return "Network is unreachable.";
    case EHOSTUNREACH:
    case EHOSTDOWN:
      return "No route to host.";
    default:
      return std::strerror(error);
  }
}

ConnectFailure FailureOf(int error) {
  switch (error) {
    case ECONNREFUSED:
      return ConnectFailure::Refused;
    case ETIMEDOUT:
      return ConnectFailure::TimedOut;
    case ENETUNREACH:
    case ENETDOWN:
    case EADDRNOTAVAIL:
    case EHOSTUNREACH:
    case EHOSTDOWN:
      return ConnectFailure::Unreachable;
    default:
      return ConnectFailure::None;
  }
}

TcpError ConnectError(int error) { return TcpError(ErrorText(error), FailureOf(error)); }

// A failed lookup. One that could not be made at all (no name server
// reachable) reads as a name that is not found: either way the address or
// the network is what the user must look at.
TcpError LookupError(int status) {
  switch (status) {
    case EAI_SYSTEM:
      return ConnectError(errno);
    case EAI_NONAME:
    case EAI_AGAIN:
    case EAI_FAIL:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return TcpError("Host not found.", ConnectFailure::HostNotFound);
    default:
      return TcpError(gai_strerror(status));
  }
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string FailureText(const TlsSession::Result& result) {
  return result.systemError != 0 ? ErrorText(result.systemError) : result.error;
}

short PollEvents(TlsSession::Status status) { return status == TlsSession::Status::WantWrite ? POLLOUT : POLLIN; }

}  // namespace

TcpTimeouts EngineTimeouts() {
  std::lock_guard lock(timeoutsMutex);
  return engineTimeouts;
}

void SetEngineTimeoutsForTesting(TcpTimeouts timeouts) {
  std::lock_guard lock(timeoutsMutex);
  engineTimeouts = timeouts;
}

TcpClient::TcpClient(std::string host, int port, Transport transport)
    : host_(UnbracketedHost(host)),
      port_(port),
      transport_(transport),
      connectTimeoutMs_(EngineTimeouts().connectMs),
      readTimeoutMs_(EngineTimeouts().readMs) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  buffer_.resize(kBufferSize);
}

TcpClient::~TcpClient() {
  tls_.reset();
  if (int fd = fd_.load(); fd >= 0) ::close(fd);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void TcpClient::Connect() {
  if (closed_) ThrowClosed();
  if (port_ < 1 || port_ > 65535) throw TcpError("Invalid port.", ConnectFailure::InvalidPort);
  proxy_ = ProxyFor(host_, transport_ == Transport::Tls);
  // The trust store (a CA file may be large) is loaded before the connect's
  // time starts, and a Close ends the loading.
  if (transport_ == Transport::Tls && !LoadTrustStore(closed_)) ThrowClosed();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeoutMs_);
  int fd = -1;
  if (proxy_) {
    try {
      fd = OpenSocket(UnbracketedHost(proxy_->host), proxy_->port, deadline);
    } catch (const TcpError& error) {
      if (closed_) throw;
      throw TcpError("Proxy " + proxy_->Text() + ": " + error.what());
    }
    if (transport_ == Transport::Tls) OpenTunnel(fd, deadline);
  } else {
    fd = OpenSocket(host_, port_, deadline);
  }
  if (transport_ == Transport::Tls) StartTls(fd, deadline);
  fd_ = fd;
}

int TcpClient::OpenSocket(const std::string& host, int port, std::chrono::steady_clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (status != 0) throw LookupError(status);
  TcpError failure("Connection timed out.", ConnectFailure::TimedOut);
  for (addrinfo* candidate = found; candidate; candidate = candidate->ai_next) {
    int fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      candidate->ai_protocol);
    if (fd < 0) {
      failure = ConnectError(errno);
      continue;
    }
    int result = ::connect(fd, candidate->ai_addr, candidate->ai_addrlen);
    if (result < 0 && errno == EINPROGRESS) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
      int ready = ::poll(fds, 2, RemainingMs(deadline));
      if (ready > 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        result = error == 0 ? 0 : -1;
        if (error) failure = ConnectError(error);
      } else {
        failure = TcpError("Connection timed out.", ConnectFailure::TimedOut);
      }
    } else if (result < 0) {
      failure = ConnectError(errno);
    }
    if (result == 0 && !closed_) {
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      freeaddrinfo(found);
      return fd;
    }
    ::close(fd);
    if (closed_ || RemainingMs(deadline) == 0) break;
  }
  freeaddrinfo(found);
  if (closed_) ThrowClosed();
  throw failure;
}

void TcpClient::OpenTunnel(int fd, std::chrono::steady_clock::time_point deadline) {
  // As in StartTls, the socket is not yet published in fd_; the polls watch
  // the eventfd, so that a Close ends the wait.
  const std::string proxy = "Proxy " + proxy_->Text();
  auto fail = [&](const std::string& why) {
    ::close(fd);
    if (closed_) ThrowClosed();
    throw TcpError(proxy + why);
  };
  auto wait = [&](short events) {
    pollfd fds[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, RemainingMs(deadline));
    if (closed_) fail("");  // a Close: "Connection closed."
    if (ready == 0) fail(": Connection timed out.");
  };
  const std::string authority = Authority(host_, port_);
  const std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n" +
                              ProxyAuthorizationLine(*proxy_) + "\r\n";
  std::string_view unsent = request;
  while (!unsent.empty()) {
    const ssize_t sent = ::send(fd, unsent.data(), unsent.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      unsent.remove_prefix(static_cast<size_t>(sent));
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait(POLLOUT);
    } else if (!(sent < 0 && errno == EINTR)) {
      fail(": " + ErrorText(errno));
    }
  }
  // The answer's head, and not a byte more: what follows is the server's TLS.
  std::string head;
  char piece[1024];
  while (true) {
    const ssize_t peeked = ::recv(fd, piece, sizeof piece, MSG_PEEK);
    if (peeked == 0) fail(" closed the connection without an answer.");
    if (peeked < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wait(POLLIN);
        continue;
      }
      if (errno == EINTR) continue;
      fail(": " + ErrorText(errno));
    }
    const size_t searchFrom = head.size() >= 3 ? head.size() - 3 : 0;
    const size_t before = head.size();
    head.append(piece, static_cast<size_t>(peeked));
    const size_t end = head.find("\r\n\r\n", searchFrom);
    const size_t take = end == std::string::npos ? static_cast<size_t>(peeked) : end + 4 - before;
    head.resize(before + take);
    if (::recv(fd, piece, take, 0) != static_cast<ssize_t>(take)) fail(" broke off its answer.");
    if (end != std::string::npos) break;
    if (head.size() > kMaxLineLength) fail(" sent too long an answer to CONNECT.");
  }
  // "HTTP/1.1 200 Connection established": any 2xx opens the tunnel.
  const size_t space = head.find(' ');
  const std::string code = space == std::string::npos ? std::string() : head.substr(space + 1, 3);
  const bool numeric = code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!StartsWith(head, "HTTP/") || !numeric) fail(" did not answer CONNECT in HTTP.");
  if (code[0] == '2') return;
  if (code == "407")
    fail(proxy_->hasCredentials ? " refused the credentials (HTTP 407)." : " asks for credentials (HTTP 407).");
  fail(" refused the tunnel to " + authority + " (HTTP " + code + ").");
}

void TcpClient::StartTls(int fd, std::chrono::steady_clock::time_point deadline) {
  // The socket is not yet published in fd_: Close wakes the poll below
  // through the eventfd, and a failed handshake can close the socket here
  // without a Close on another thread shutting down a reused number.
  auto release = [&] {
    tls_.reset();
    ::close(fd);
  };
  auto fail = [&](const std::string& text) {
    release();
    throw TlsError(text);
  };
  auto closedHere = [&] {
    release();
    ThrowClosed();
  };
  try {
    tls_ = std::make_unique<TlsSession>(host_, fd);
  } catch (const TcpError& error) {
    fail(error.what());
  }
  while (true) {
    TlsSession::Result result = tls_->Handshake();
    if (closed_) closedHere();
    if (result.status == TlsSession::Status::Done) return;
    if (result.status != TlsSession::Status::WantRead && result.status != TlsSession::Status::WantWrite)
      fail(FailureText(result));
    pollfd fds[2] = {{fd, PollEvents(result.status), 0}, {wakeFd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, RemainingMs(deadline));
    if (closed_) closedHere();
    if (ready == 0) fail("TLS handshake timed out.");
  }
}

bool TcpClient::Connected() const { return fd_ >= 0 && !closed_ && !peerClosed_; }

void TcpClient::Close() {
  if (closed_.exchange(true)) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
  // The descriptor itself stays open until destruction, so that a thread
  // polling it can never see a reused number.
  if (int fd = fd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TcpClient::ThrowClosed() const {
  if (closed_) throw TcpError("Connection closed.");
  throw TcpError("Connection closed gracefully.");
}

void TcpClient::Write(std::string_view bytes) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readTimeoutMs_);
  while (!bytes.empty()) {
    if (closed_ || fd_ < 0) ThrowClosed();
    if (tls_) {
      TlsSession::Result result = tls_->Write(bytes.data(), bytes.size());
      if (closed_) ThrowClosed();
      if (result.status == TlsSession::Status::Done) {
        bytes.remove_prefix(result.bytes);
        continue;
      }
      if (result.status == TlsSession::Status::Closed) {
        peerClosed_ = true;
        ThrowClosed();
      }
      if (result.status == TlsSession::Status::Failed) throw TcpError(FailureText(result));
      pollfd fds[2] = {{fd_, PollEvents(result.status), 0}, {wakeFd_, POLLIN, 0}};
      if (::poll(fds, 2, RemainingMs(deadline)) == 0) throw TcpError("Write timed out.");
      continue;
    }
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
      if (::poll(fds, 2, RemainingMs(deadline)) == 0) throw TcpError("Write timed out.");
      continue;
    }
    throw TcpError(ErrorText(errno));
  }
}

size_t TcpClient::WriteRequest(std::string_view request) {
  if (!proxy_ || tls_) {
    Write(request);
    return request.size();
  }
  const std::string routed = ProxiedRequest(request, host_, port_, *proxy_);
  Write(routed);
  return routed.size();
}

void TcpClient::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

bool TcpClient::Fill() {
  if (closed_ || fd_ < 0) ThrowClosed();
  if (peerClosed_) ThrowClosed();
  if (begin_ == end_) begin_ = end_ = 0;
  if (end_ == buffer_.size()) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readTimeoutMs_);
  if (tls_) return FillTls(deadline);
  while (true) {
    ssize_t got = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (closed_) ThrowClosed();
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      return true;
    }
    if (got == 0) {
      peerClosed_ = true;
      ThrowClosed();
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) throw TcpError(ErrorText(errno));
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, RemainingMs(deadline));
    if (closed_) ThrowClosed();
    if (ready == 0) return false;
  }
}

bool TcpClient::FillTls(std::chrono::steady_clock::time_point deadline) {
  // The session is asked first, the socket polled only when it wants more:
  // decrypted bytes can wait inside the session while the socket is quiet.
  while (true) {
    TlsSession::Result result = tls_->Read(buffer_.data() + end_, buffer_.size() - end_);
    if (closed_) ThrowClosed();
    switch (result.status) {
      case TlsSession::Status::Done:
        end_ += result.bytes;
        return true;
      case TlsSession::Status::Closed:
        peerClosed_ = true;
        ThrowClosed();
      case TlsSession::Status::Failed:
        throw TcpError(FailureText(result));
      case TlsSession::Status::WantRead:
      case TlsSession::Status::WantWrite:
        break;
    }
    pollfd fds[2] = {{fd_, PollEvents(result.status), 0}, {wakeFd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, RemainingMs(deadline));
    if (closed_) ThrowClosed();
    if (ready == 0) return false;
  }
}

std::string TcpClient::ReadLine() {
  std::string line;
  TryReadLine(line);
  return line;
}

bool TcpClient::TryReadLine(std::string& line) {
  size_t scanned = begin_;
  while (true) {
    const char* start = buffer_.data() + begin_;
    const void* newline = std::memchr(buffer_.data() + scanned, '\n', end_ - scanned);
    if (newline) {
      size_t length = static_cast<const char*>(newline) - start;
      size_t consumed = length + 1;
      if (length > 0 && start[length - 1] == '\r') --length;
      if (length > kMaxLineLength) throw TcpError("Max line length exceeded.");
      line.assign(start, length);
      begin_ += consumed;
      return true;
    }
    if (end_ - begin_ > kMaxLineLength + 1) throw TcpError("Max line length exceeded.");
    size_t offset = end_ - begin_;
    if (!Fill()) return false;
    scanned = begin_ + offset;
  }
}

uint8_t TcpClient::ReadByte() {
  if (begin_ == end_ && !Fill()) throw TcpError("Read timed out.");
  return static_cast<uint8_t>(buffer_[begin_++]);
}

std::string TcpClient::ReadString(size_t count) {
  std::string result;
  result.reserve(count);
  while (result.size() < count) {
    if (begin_ == end_ && !Fill()) throw TcpError("Read timed out.");
    size_t take = std::min(count - result.size(), end_ - begin_);
    result.append(buffer_.data() + begin_, take);
    begin_ += take;
  }
  return result;
}

std::string_view TcpClient::ReadAvailable(size_t max) {
  if (begin_ == end_ && !Fill()) throw TcpError("Read timed out.");
  size_t take = std::min(max, end_ - begin_);
  std::string_view view(buffer_.data() + begin_, take);
  begin_ += take;
  return view;
}

std::string TcpClient::TakeBuffered() {
  std::string rest(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_ = 0;
  if (tls_) tls_->TakeDecrypted(rest);
  return rest;
}
