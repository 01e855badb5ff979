#include "PlaylistServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "frontend/LoopFrontEnd.h"

namespace {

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

CannedHttpServer::CannedHttpServer(std::chrono::milliseconds lifetime)
    : loop_(lifetime, [this](int fd, LoopbackServer::Clock::time_point deadline) { Handle(fd, deadline); }) {}

CannedHttpServer::~CannedHttpServer() { Stop(); }

void CannedHttpServer::Stop() { loop_.Stop(); }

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

void CannedHttpServer::Handle(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string head;
  char chunk[2048];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    if (!loop_.WaitReadable(fd, deadline)) break;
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
  while (loop_.WaitReadable(fd, until)) {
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
