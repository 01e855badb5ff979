#include "PlaylistServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "frontend/LoopFrontEnd.h"

namespace {

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until fd is readable; false when the server stops or its time is up.
bool WaitReadable(int fd, int stopFd, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int ready = ::poll(fds, 2, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fds[1].revents & POLLIN)) return false;
    return true;
  }
}

int BoundSocket(sockaddr_in& address) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  return fd;
}

std::string RequestPath(const std::string& head) {
  // "GET /<path> HTTP/1.0"
  size_t start = head.find(' ');
  if (start == std::string::npos) return {};
  start += 1;
  if (start < head.size() && head[start] == '/') ++start;
  size_t end = head.find(' ', start);
  size_t lineEnd = head.find("\r\n");
  if (end == std::string::npos || end > lineEnd) end = lineEnd;
  return head.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

CannedHttpServer::CannedHttpServer(std::chrono::milliseconds lifetime) {
  sockaddr_in address;
  listenFd_ = BoundSocket(address);
  port_ = ntohs(address.sin_port);
  if (::listen(listenFd_, 16) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("listen failed");
  }
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  acceptor_ = std::thread(&CannedHttpServer::AcceptLoop, this,
                          std::chrono::steady_clock::now() + lifetime);
}

CannedHttpServer::~CannedHttpServer() {
  Stop();
  ::close(listenFd_);
  ::close(stopFd_);
}

void CannedHttpServer::Stop() {
  if (!stopped_.exchange(true)) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(stopFd_, &one, sizeof one);
  }
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
}

void CannedHttpServer::Serve(std::string path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[std::move(path)] = std::move(answer);
}

std::vector<std::string> CannedHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool CannedHttpServer::WaitForAnswers(int count, std::chrono::milliseconds limit) const {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (answersSent_ < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void CannedHttpServer::AcceptLoop(std::chrono::steady_clock::time_point deadline) {
  while (WaitReadable(listenFd_, stopFd_, deadline)) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back(&CannedHttpServer::Handle, this, fd, deadline);
  }
  // Past its lifetime the server refuses to go on: wake every connection.
  if (!stopped_.exchange(true)) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(stopFd_, &one, sizeof one);
  }
}

void CannedHttpServer::Handle(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string head;
  char chunk[2048];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    if (!WaitReadable(fd, stopFd_, deadline)) break;
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    head.append(chunk, static_cast<size_t>(got));
  }
  size_t end = head.find("\r\n\r\n");
  if (end != std::string::npos) head.resize(end + 4);

  Answer answer{"HTTP/1.0 404 Not Found\r\n\r\n", false};
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(head);
    auto found = answers_.find(RequestPath(head));
    if (found != answers_.end()) answer = found->second;
  }

  auto sendAll = [&](std::string_view rest) {
    while (!rest.empty()) {
      ssize_t wrote = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (wrote <= 0) return false;
      bytesSent_ += static_cast<uint64_t>(wrote);
      rest.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
  };
  bool sent = sendAll(answer.bytes);
  // Generated pieces go out in batches: one send per piece would be slow.
  std::string batch;
  for (uint64_t index = 0; sent && index < answer.pieces; ++index) {
    batch += answer.piece(index);
    if (batch.size() >= 65536 || index + 1 == answer.pieces) {
      sent = sendAll(batch);
      batch.clear();
    }
  }
  if (sent) ++answersSent_;

  // A stalling server holds on until the client gives up. Otherwise the end of
  // the answer is signalled first and the client's last bytes are read until
  // it closes, so that closing never turns into a reset that could discard
  // answer bytes the client has not read yet.
  auto until = deadline;
  if (!answer.stall) {
    ::shutdown(fd, SHUT_WR);
    until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(5));
  }
  while (WaitReadable(fd, stopFd_, until)) {
    if (::recv(fd, chunk, sizeof chunk, 0) <= 0) break;
  }
  ::close(fd);
}

int UnusedPort() {
  sockaddr_in address;
  int fd = BoundSocket(address);
  int port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

UnansweringPort::UnansweringPort() {
  sockaddr_in address;
  listen_ = BoundSocket(address);
  ::listen(listen_, 0);
  port_ = ntohs(address.sin_port);
  // The queue takes one connection more than its backlog.
  for (int i = 0; i < 4; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

UnansweringPort::~UnansweringPort() {
  for (int fd : fillers_) ::close(fd);
  ::close(listen_);
}

std::string HttpAnswer(std::string_view statusLine, std::string_view body,
                       std::string_view contentType) {
  std::string answer(statusLine);
  answer += "\r\nContent-Type: ";
  answer += contentType;
  answer += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  answer += body;
  return answer;
}

bool RunUntilPolled(LoopFrontEnd& frontEnd, const std::function<bool()>& done,
                    std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!frontEnd.RunUntil(done, std::chrono::milliseconds(10))) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
  return true;
}
