#include "TestProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// 127.0.0.1:`port`, connected; -1 when nothing answers there.
int ConnectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// The port of "host:port" or "[v6]:port"; `fallback` without one.
int PortOf(std::string_view authority, int fallback) {
  const size_t close = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos || (close != std::string_view::npos && colon < close)) return fallback;
  try {
    return std::stoi(std::string(authority.substr(colon + 1)));
  } catch (const std::exception&) {
    return -1;
  }
}

// The value of header `name` (compared in small letters), if the head has it.
std::optional<std::string> Header(const std::string& head, const std::string& name) {
  size_t line = head.find("\r\n");
  while (line != std::string::npos && line + 2 < head.size()) {
    const size_t start = line + 2;
    const size_t end = head.find("\r\n", start);
    const std::string text = head.substr(start, end - start);
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
      std::string key = text.substr(0, colon);
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (key == name) {
        const size_t value = text.find_first_not_of(' ', colon + 1);
        return value == std::string::npos ? std::string() : text.substr(value);
      }
    }
    line = end;
  }
  return std::nullopt;
}

// The head without its Proxy-Authorization line, which is the proxy's alone.
std::string WithoutProxyHeaders(const std::string& head) {
  std::string kept;
  size_t start = 0;
  while (start < head.size()) {
    size_t end = head.find("\r\n", start);
    end = end == std::string::npos ? head.size() : end + 2;
    const std::string line = head.substr(start, end - start);
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("proxy-authorization:", 0) != 0) kept += line;
    start = end;
  }
  return kept;
}

}  // namespace

TestProxy::TestProxy(std::chrono::milliseconds lifetime)
    : loop_(lifetime, [this](int fd, LoopbackServer::Clock::time_point deadline) { Handle(fd, deadline); }) {}

TestProxy::~TestProxy() { Stop(); }

std::string TestProxy::Url(const std::string& credentials) const {
  return "http://" + (credentials.empty() ? std::string() : credentials + "@") + "127.0.0.1:" + std::to_string(Port());
}

void TestProxy::RequireCredentials(const std::string& user, const std::string& password) {
  const std::string plain = user + ":" + password;
  std::string token(4 * ((plain.size() + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(token.data()), reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
  token.resize(static_cast<size_t>(written));
  std::lock_guard lock(mutex_);
  credentials_ = "Basic " + token;
}

void TestProxy::RefuseTunnels() {
  std::lock_guard lock(mutex_);
  refuseTunnels_ = true;
}

std::vector<std::string> TestProxy::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TestProxy::Stop() { loop_.Stop(); }

void TestProxy::Handle(int client, std::chrono::steady_clock::time_point deadline) {
  std::string head;
  char chunk[4096];
  size_t end = std::string::npos;
  while ((end = head.find("\r\n\r\n")) == std::string::npos && head.size() < 65536) {
    if (!loop_.WaitReadable(client, deadline)) break;
    const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    head.append(chunk, static_cast<size_t>(got));
  }
  if (end == std::string::npos) {
    ::close(client);
    return;
  }
  const std::string rest = head.substr(end + 4);
  head.resize(end + 4);
  std::optional<std::string> wanted;
  bool refuseTunnels;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(head);
    wanted = credentials_;
    refuseTunnels = refuseTunnels_;
  }
  const std::string line = head.substr(0, head.find("\r\n"));
  const size_t first = line.find(' ');
  const size_t second = line.find(' ', first + 1);
  if (first == std::string::npos || second == std::string::npos) {
    SendAll(client, "HTTP/1.1 400 Bad Request\r\n\r\n");
    ::close(client);
    return;
  }
  const std::string method = line.substr(0, first);
  const std::string target = line.substr(first + 1, second - first - 1);

  if (wanted && Header(head, "proxy-authorization") != wanted) {
    SendAll(client,
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
            "Content-Length: 0\r\n\r\n");
    ::close(client);
    return;
  }
  if (method == "CONNECT") {
    const int server = refuseTunnels ? -1 : ConnectLoopback(PortOf(target, -1));
    if (server < 0) {
      SendAll(client, refuseTunnels ? "HTTP/1.1 403 Forbidden\r\n\r\n" : "HTTP/1.1 502 Bad Gateway\r\n\r\n");
      ::close(client);
      return;
    }
    if (SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n") && SendAll(server, rest))
      Relay(client, server, deadline);
    ::close(server);
    ::close(client);
    return;
  }
  // "http://host[:port]/path": to the origin server as "/path".
  constexpr std::string_view kHttp = "http://";
  if (target.rfind(kHttp, 0) != 0) {
    SendAll(client, "HTTP/1.1 400 Bad Request\r\n\r\n");
    ::close(client);
    return;
  }
  const size_t slash = target.find('/', kHttp.size());
  const std::string authority = target.substr(kHttp.size(), slash - kHttp.size());
  const std::string path = slash == std::string::npos ? "/" : target.substr(slash);
  const int server = ConnectLoopback(PortOf(authority, 80));
  if (server < 0) {
    SendAll(client, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
    ::close(client);
    return;
  }
  const std::string forwarded = method + " " + path + line.substr(second) + WithoutProxyHeaders(head.substr(line.size()));
  if (SendAll(server, forwarded + rest)) Relay(client, server, deadline);
  ::close(server);
  ::close(client);
}

void TestProxy::Relay(int client, int server, std::chrono::steady_clock::time_point deadline) {
  char chunk[16384];
  while (true) {
    pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {loop_.StopFd(), POLLIN, 0}};
    const int ready = ::poll(fds, 3, RemainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fds[2].revents & POLLIN)) return;
    for (int side = 0; side < 2; ++side) {
      if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::recv(fds[side].fd, chunk, sizeof chunk, 0);
      if (got <= 0) return;
      if (!SendAll(fds[1 - side].fd, std::string_view(chunk, static_cast<size_t>(got)))) return;
    }
  }
}
