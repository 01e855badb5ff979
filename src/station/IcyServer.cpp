#include "IcyServer.h"

#include "PeriodicBytes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <system_error>

namespace station {

namespace {

constexpr size_t kMaxAudioSegment = 256 * 1024;
constexpr size_t kBatchBytes = 1024 * 1024;
constexpr size_t kBatchSegments = 512;
constexpr size_t kMaxMetadataText = 255 * 16;
constexpr size_t kMaxRequestBytes = 64 * 1024;
constexpr int64_t kRequestTimeoutNs = 10'000'000'000;
constexpr int64_t kCloseDrainNs = 2'000'000'000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int PollTimeoutMs(int64_t ns) {
  if (ns <= 0) return 0;
  return static_cast<int>(std::min<int64_t>((ns + 999'999) / 1'000'000, 60'000));
}

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The pattern's period followed by a copy of its start, so that any audio
// segment of up to kMaxAudioSegment bytes is one contiguous slice.
const std::string& PatternTable() {
  static const std::string table = [] {
    std::string t(kDeterministicAudioPeriod + kMaxAudioSegment, '\0');
    uint32_t x = 0x2545F491u;
    for (size_t i = 0; i < kDeterministicAudioPeriod; ++i) {
      x = x * 1664525u + 1013904223u;
      t[i] = static_cast<char>(x >> 24);
    }
    std::copy_n(t.begin(), kMaxAudioSegment, t.begin() + kDeterministicAudioPeriod);
    return t;
  }();
  return table;
}

uint64_t TotalBytes(const std::vector<iovec>& iov) {
  uint64_t total = 0;
  for (const iovec& v : iov) total += v.iov_len;
  return total;
}

void TruncateTo(std::vector<iovec>& iov, uint64_t bytes) {
  size_t i = 0;
  for (; i < iov.size() && bytes > 0; ++i) {
    if (iov[i].iov_len > bytes) iov[i].iov_len = bytes;
    bytes -= iov[i].iov_len;
  }
  iov.resize(i);
}

iovec Slice(const char* data, size_t size) {
  return iovec{const_cast<char*>(data), size};
}

}  // namespace

std::string DeterministicAudio(uint64_t offset, size_t count) {
  // The table repeats its start after the period so that a segment can be
  // sent without wrapping; the pattern itself is the period alone.
  return PeriodicBytes(std::string_view(PatternTable()).substr(0, kDeterministicAudioPeriod), offset, count);
}

std::string IcyMetadataBlock(std::string_view text) {
  text = text.substr(0, kMaxMetadataText);
  const size_t units = (text.size() + 15) / 16;
  std::string block(1 + units * 16, '\0');
  block[0] = static_cast<char>(units);
  std::copy(text.begin(), text.end(), block.begin() + 1);
  return block;
}

// One client connection: reads the request, sends the answer and ends the
// way the options ask. It also takes in whatever the client sends while the
// answer goes out, so that closing never meets unread input (which would
// turn a FIN into a reset).
class IcyServer::Session {
 public:
  Session(IcyServer& server, int fd, size_t index)
      : server_(server), own_(OptionsFor(server.options_, index)), options_(own_ ? *own_ : server.options_),
        fd_(fd), index_(index) {}
  ~Session() {
    if (fd_ >= 0) ::close(fd_);
  }

  void Run() {
    if (!ReadRequest()) return;
    if (options_.silent) {
      WaitForPeerClose(server_.deadlineNs_);
      return;
    }
    if (options_.maxWrite > 0) {
      int one = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    if (!options_.rawResponse.empty()) {
      std::vector<iovec> iov{Slice(options_.rawResponse.data(), options_.rawResponse.size())};
      if (Send(iov)) CloseGracefully();
      return;
    }
    std::string head = options_.statusLine + options_.lineEnd;
    for (const std::string& line : options_.headers) head += line + options_.lineEnd;
    head += options_.lineEnd;
    std::vector<iovec> iov{Slice(head.data(), head.size())};
    if (!Send(iov)) return;
    StreamBody();
  }

 private:
  bool Ended() const { return broken_ || server_.Stopping(); }

  // Waits for the socket to become writable (events POLLOUT) or for input
  // (events POLLIN; also true once the client has closed its side), or only
  // lets time pass (events 0) until `untilNs`. Input that arrives meanwhile
  // is taken in. True when the awaited event came; false on time-out, stop
  // or a broken connection.
  bool Wait(short events, int64_t untilNs) {
    for (;;) {
      const int64_t end = std::min(untilNs, server_.deadlineNs_);
      const int64_t now = NowNs();
      if (server_.stopping_ || broken_ || now >= end) return false;
      if ((events & POLLIN) && peerClosed_) return true;
      pollfd fds[2] = {{fd_, static_cast<short>(events & POLLOUT), 0}, {server_.wakeFd_, POLLIN, 0}};
      if (!peerClosed_) fds[0].events |= POLLIN;
      const int r = ::poll(fds, 2, PollTimeoutMs(end - now));
      if (r < 0) {
        if (errno == EINTR) continue;
        broken_ = true;
        return false;
      }
      if (fds[1].revents != 0) return false;
      const short ready = fds[0].revents;
      bool tookInput = false;
      if ((ready & POLLIN) && !peerClosed_) {
        TakeInput();
        tookInput = true;
      }
      if (ready & (POLLERR | POLLNVAL | POLLHUP)) {
        broken_ = true;
        return false;
      }
      if ((events & POLLOUT) && (ready & POLLOUT)) return true;
      if ((events & POLLIN) && tookInput) return true;
    }
  }

  void TakeInput() {
    char buffer[16384];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      const size_t keep = std::min<size_t>(n, kMaxRequestBytes - std::min(kMaxRequestBytes, received_.size()));
      received_.append(buffer, keep);
      if (requestDone_ && keep > 0) server_.AppendRequest(index_, std::string_view(buffer, keep), false);
    } else if (n == 0) {
      peerClosed_ = true;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      peerClosed_ = true;
      broken_ = true;
    }
  }

  bool RequestComplete() const {
    return received_.find("\r\n\r\n") != std::string::npos ||
           received_.find("\n\n") != std::string::npos || received_.size() >= kMaxRequestBytes;
  }

  bool ReadRequest() {
    const int64_t until = NowNs() + kRequestTimeoutNs;
    while (!RequestComplete() && !peerClosed_) {
      if (!Wait(POLLIN, until)) break;
    }
    requestDone_ = true;
    server_.AppendRequest(index_, received_, true);
    return RequestComplete() && !Ended();
  }

  // Sends every byte of `iov` (which it consumes). False when the
  // connection broke or the server stopped.
  bool Send(std::vector<iovec>& iov) {
    size_t first = 0;
    iovec piece[kBatchSegments];
    while (first < iov.size()) {
      if (Ended()) return false;
      size_t count = 0;
      size_t bytes = 0;
      for (size_t i = first; i < iov.size() && count < kBatchSegments; ++i) {
        piece[count] = iov[i];
        if (options_.maxWrite > 0 && bytes + piece[count].iov_len > options_.maxWrite) {
          piece[count].iov_len = options_.maxWrite - bytes;
        }
        bytes += piece[count].iov_len;
        ++count;
        if (options_.maxWrite > 0 && bytes >= options_.maxWrite) break;
      }
      msghdr message{};
      message.msg_iov = piece;
      message.msg_iovlen = count;
      ssize_t sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          if (!Wait(POLLOUT, server_.deadlineNs_)) return false;
          continue;
        }
        broken_ = true;
        return false;
      }
      while (sent > 0) {
        iovec& v = iov[first];
        const size_t n = std::min<size_t>(sent, v.iov_len);
        v.iov_base = static_cast<char*>(v.iov_base) + n;
        v.iov_len -= n;
        sent -= n;
        if (v.iov_len == 0) ++first;
      }
      while (first < iov.size() && iov[first].iov_len == 0) ++first;
      if (options_.writePauseMs > 0) Sleep(NowNs() + int64_t{options_.writePauseMs} * 1'000'000);
    }
    return true;
  }

  void Sleep(int64_t untilNs) { Wait(0, untilNs); }

  void StreamBody() {
    enum class Fault { kNone, kClose, kStall };
    Fault fault = Fault::kNone;
    uint64_t faultAt = UINT64_MAX;
    if (options_.closeAfterStreamBytes) {
      fault = Fault::kClose;
      faultAt = *options_.closeAfterStreamBytes;
    }
    if (options_.stallAfterStreamBytes && *options_.stallAfterStreamBytes < faultAt) {
      fault = Fault::kStall;
      faultAt = *options_.stallAfterStreamBytes;
    }
    const uint64_t metaint = options_.metaInterval > 0 ? options_.metaInterval : 0;
    const double rate = options_.bytesPerSecond;
    const char* table = PatternTable().data();
    const int64_t start = NowNs();

    uint64_t audio = options_.audioStart;  // the stream offset queued up to
    uint64_t inBlock = 0;                  // audio bytes in the current block
    uint64_t block = metaint > 0 ? options_.audioStart / metaint : 0;
    uint64_t body = 0;     // body bytes sent
    std::vector<iovec> iov;
    std::deque<std::string> storage;  // keeps the bytes that iov points to
    iov.reserve(kBatchSegments);

    for (;;) {
      if (body >= faultAt) {
        if (fault == Fault::kStall) {
          WaitForPeerClose(server_.deadlineNs_);
        } else if (options_.reset) {
          CloseWithReset();
        } else {
          CloseGracefully();
        }
        return;
      }
      if (audio >= options_.audioLimit) {
        CloseGracefully();
        return;
      }
      uint64_t allowed = options_.audioLimit;
      if (rate > 0) {
        const double paced = static_cast<double>(options_.audioStart + options_.burstBytes) +
                             (NowNs() - start) * 1e-9 * rate;
        if (paced < static_cast<double>(allowed)) allowed = static_cast<uint64_t>(paced);
      }
      if (audio >= allowed) {
        // Sleep until the pacing allows about a fiftieth of a second more.
        const double step = std::max(1.0, rate / 50);
        const double due =
            (static_cast<double>(audio - options_.audioStart) - static_cast<double>(options_.burstBytes) + step) /
            rate;
        Sleep(start + static_cast<int64_t>(due * 1e9));
        if (Ended()) return;
        continue;
      }

      iov.clear();
      storage.clear();
      size_t queued = 0;
      while (audio < allowed && queued < kBatchBytes && iov.size() + 2 <= kBatchSegments) {
        uint64_t want = std::min<uint64_t>(allowed - audio, kMaxAudioSegment);
        if (metaint > 0) want = std::min(want, metaint - inBlock);
        if (options_.audio) {
          std::string& bytes = storage.emplace_back(options_.audio(audio, want));
          bytes.resize(want);
          iov.push_back(Slice(bytes.data(), bytes.size()));
        } else {
          iov.push_back(Slice(table + audio % kDeterministicAudioPeriod, want));
        }
        audio += want;
        inBlock += want;
        queued += want;
        if (metaint > 0 && inBlock == metaint) {
          queued += QueueMetadata(block, iov, storage);
          inBlock = 0;
          ++block;
        }
      }
      if (faultAt != UINT64_MAX) TruncateTo(iov, faultAt - body);
      const uint64_t batch = TotalBytes(iov);
      if (!Send(iov)) return;
      body += batch;
    }
  }

  size_t QueueMetadata(uint64_t block, std::vector<iovec>& iov, std::deque<std::string>& storage) {
    static const char kNoMetadata = 0;
    if (options_.rawMetadata) {
      const std::string& bytes = storage.emplace_back(options_.rawMetadata(block));
      if (!bytes.empty()) iov.push_back(Slice(bytes.data(), bytes.size()));
      return bytes.size();
    }
    if (options_.metadata) {
      const std::string& bytes = storage.emplace_back(IcyMetadataBlock(options_.metadata(block)));
      iov.push_back(Slice(bytes.data(), bytes.size()));
      return bytes.size();
    }
    iov.push_back(Slice(&kNoMetadata, 1));
    return 1;
  }

  void WaitForPeerClose(int64_t untilNs) {
    while (!peerClosed_ && Wait(POLLIN, untilNs)) {
    }
  }

  // FIN after everything sent; the client's close (or a short wait) ends it.
  void CloseGracefully() {
    ::shutdown(fd_, SHUT_WR);
    WaitForPeerClose(NowNs() + kCloseDrainNs);
  }

  // A reset discards what is still queued, so wait until the client has
  // acknowledged every byte (as long as it reads), then reset.
  void CloseWithReset() {
    const int64_t until = NowNs() + kCloseDrainNs;
    int queued = 0;
    while (::ioctl(fd_, SIOCOUTQ, &queued) == 0 && queued > 0 && NowNs() < until && !Ended()) {
      Sleep(NowNs() + 1'000'000);
    }
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd_);
    fd_ = -1;
  }

  static std::optional<IcyServerOptions> OptionsFor(const IcyServerOptions& options, size_t index) {
    if (!options.forConnection) return std::nullopt;
    IcyServerOptions own = options;
    options.forConnection(index, own);
    return own;
  }

  IcyServer& server_;
  const std::optional<IcyServerOptions> own_;  // this connection's own options, when it has any
  const IcyServerOptions& options_;
  int fd_;
  size_t index_;
  std::string received_;
  bool requestDone_ = false;
  bool peerClosed_ = false;
  bool broken_ = false;
};

IcyServer::IcyServer(IcyServerOptions options) : options_(std::move(options)) {
  if (!options_.audio) PatternTable();  // built before the clock starts
  deadlineNs_ = NowNs() + int64_t{std::max(0, options_.lifetimeMs)} * 1'000'000;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) ThrowErrno("eventfd");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) {
    ::close(wakeFd_);
    ThrowErrno("socket");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 64) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(listenFd_);
    ::close(wakeFd_);
    errno = error;
    ThrowErrno("listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

IcyServer::~IcyServer() {
  Stop();
  ::close(wakeFd_);
}

bool IcyServer::Stopping() const { return stopping_ || NowNs() >= deadlineNs_; }

void IcyServer::Stop() {
  std::lock_guard lock(stopMutex_);
  stopping_ = true;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
  requestsChanged_.notify_all();
  if (acceptThread_.joinable()) acceptThread_.join();
  for (Connection& connection : connections_) {
    if (connection.thread.joinable()) connection.thread.join();
  }
  connections_.clear();
}

void IcyServer::AcceptLoop() {
  // Once the loop ends, new connections are refused.
  struct CloseListener {
    int& fd;
    ~CloseListener() {
      ::close(fd);
      fd = -1;
    }
  } closeListener{listenFd_};
  for (;;) {
    const int64_t now = NowNs();
    if (stopping_) return;
    if (now >= deadlineNs_) {
      // The lifetime is over: wake every connection so that it ends too.
      stopping_ = true;
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
      requestsChanged_.notify_all();
      return;
    }
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int r = ::poll(fds, 2, PollTimeoutMs(std::min<int64_t>(deadlineNs_ - now, 1'000'000'000)));
    if (r < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    ReapFinished();
    if (!(fds[0].revents & POLLIN) || Stopping()) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    if (connections_.size() >= static_cast<size_t>(std::max(0, options_.maxConnections))) {
      ::close(fd);
      continue;
    }
    size_t index;
    {
      std::lock_guard lock(requestsMutex_);
      index = requests_.size();
      requests_.emplace_back();
    }
    ++accepted_;
    Connection& connection = connections_.emplace_back();
    connection.fd = fd;
    connection.index = index;
    connection.thread = std::thread([this, &connection] {
      Serve(connection);
      connection.done = true;
    });
  }
}

void IcyServer::ReapFinished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->done) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void IcyServer::Serve(Connection& connection) {
  Session session(*this, connection.fd, connection.index);
  session.Run();
}

void IcyServer::AppendRequest(size_t index, std::string_view bytes, bool complete) {
  {
    std::lock_guard lock(requestsMutex_);
    requests_[index].append(bytes);
    if (complete) ++completeRequests_;
  }
  if (complete) requestsChanged_.notify_all();
}

std::vector<std::string> IcyServer::Requests() const {
  std::lock_guard lock(requestsMutex_);
  return requests_;
}

bool IcyServer::WaitForRequests(size_t count, int timeoutMs) const {
  std::unique_lock lock(requestsMutex_);
  return requestsChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return completeRequests_ >= count || stopping_; }) &&
         completeRequests_ >= count;
}

}  // namespace station
