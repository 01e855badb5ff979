#include "RadioBrowserTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "TempDir.h"
#include "text/TextUtil.h"

namespace {

using JsonValue = nlohmann::json;

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

RadioBrowserTestServer::Request ParseRequest(const std::string& head) {
  RadioBrowserTestServer::Request request;
  request.Head = head;
  size_t start = head.find(' ');
  size_t end = start == std::string::npos ? std::string::npos : head.find(' ', start + 1);
  if (end == std::string::npos) return request;
  std::string target = head.substr(start + 1, end - start - 1);
  size_t question = target.find('?');
  request.Path = target.substr(0, question);
  if (question == std::string::npos) return request;
  for (const std::string& pair : Explode("&", target.substr(question + 1))) {
    size_t equals = pair.find('=');
    if (equals == std::string::npos) continue;
    request.Params[pair.substr(0, equals)] = PercentDecode(pair.substr(equals + 1));
  }
  return request;
}

bool Holds(std::string_view text, std::string_view part) { return Contains(LowerCase(text), LowerCase(part)); }

// What /json/stations/search does with its parameters, as the API documents them.
JsonValue Search(const JsonValue& stations, const std::map<std::string, std::string>& params) {
  auto param = [&](const char* name) {
    auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
  };
  JsonValue found = JsonValue::array();
  for (const JsonValue& station : stations) {
    auto text = [&](const char* name) { return station.value(name, std::string()); };
    if (!param("name").empty() && !Holds(text("name"), param("name"))) continue;
    if (!param("tag").empty() && !Holds(text("tags"), param("tag"))) continue;
    if (!param("countrycode").empty() && LowerCase(text("countrycode")) != LowerCase(param("countrycode"))) continue;
    if (!param("language").empty() && !Holds(text("language"), param("language"))) continue;
    if (!param("codec").empty() && LowerCase(text("codec")) != LowerCase(param("codec"))) continue;
    if (!param("bitrateMin").empty() && station.value("bitrate", 0) < std::stoi(param("bitrateMin"))) continue;
    if (param("hidebroken") == "true" && station.value("lastcheckok", 1) != 1) continue;
    found.push_back(station);
  }
  std::string order = param("order").empty() ? "name" : param("order");
  std::stable_sort(found.begin(), found.end(), [&](const JsonValue& a, const JsonValue& b) {
    if (order == "name") return a.value("name", std::string()) < b.value("name", std::string());
    return a.value(order, 0) < b.value(order, 0);
  });
  if (param("reverse") == "true") std::reverse(found.begin(), found.end());
  size_t offset = param("offset").empty() ? 0 : std::stoul(param("offset"));
  size_t limit = param("limit").empty() ? 100000 : std::stoul(param("limit"));
  JsonValue page = JsonValue::array();
  for (size_t i = offset; i < found.size() && page.size() < limit; ++i) page.push_back(found[i]);
  return page;
}

}  // namespace

std::string RadioBrowserTestServer::Request::Header(std::string_view name) const {
  for (const std::string& line : Explode("\r\n", Head)) {
    size_t colon = line.find(':');
    if (colon != std::string::npos && LowerCase(line.substr(0, colon)) == LowerCase(name)) return Trim(line.substr(colon + 1));
  }
  return {};
}

RadioBrowserTestServer::RadioBrowserTestServer(const TestCa& ca, std::string stations,
                                               std::chrono::milliseconds lifetime)
    : stations_(std::move(stations)) {
  Start(ca.Issue({"127.0.0.1"}), lifetime);
}

RadioBrowserTestServer::RadioBrowserTestServer(const TlsCredentials& credentials, std::string stations,
                                               std::chrono::milliseconds lifetime)
    : stations_(std::move(stations)) {
  Start(credentials, lifetime);
}

void RadioBrowserTestServer::Start(const TlsCredentials& credentials, std::chrono::milliseconds lifetime) {
  context_ = NewServerContext(credentials);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 32) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test Radio Browser server: cannot listen");
  port_ = ntohs(address.sin_port);
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  acceptor_ = std::thread(&RadioBrowserTestServer::AcceptLoop, this, std::chrono::steady_clock::now() + lifetime);
}

RadioBrowserTestServer::~RadioBrowserTestServer() {
  Stop();
  ::close(listenFd_);
  ::close(stopFd_);
  SSL_CTX_free(context_);
}

void RadioBrowserTestServer::Stop() {
  if (!stopped_.exchange(true)) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(stopFd_, &one, sizeof one);
  }
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // Ends the reads and writes that block.
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
}

void RadioBrowserTestServer::Route(std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[std::move(path)] = std::move(handler);
}

std::vector<RadioBrowserTestServer::Request> RadioBrowserTestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> RadioBrowserTestServer::RequestPaths() const {
  std::vector<std::string> paths;
  for (const Request& request : Requests()) paths.push_back(request.Path);
  return paths;
}

int RadioBrowserTestServer::Clicks(std::string_view uuid) const {
  std::lock_guard lock(mutex_);
  auto found = clicks_.find(uuid);
  return found == clicks_.end() ? 0 : found->second;
}

bool RadioBrowserTestServer::WaitForClicks(std::string_view uuid, int count, std::chrono::milliseconds limit) const {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (Clicks(uuid) < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

RadioBrowserTestServer::Reply RadioBrowserTestServer::Json(std::string body, int status, std::string_view reason) {
  Reply reply;
  reply.Head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n";
  reply.Body = std::move(body);
  return reply;
}

RadioBrowserTestServer::Reply RadioBrowserTestServer::Status(int status, std::string_view reason) {
  return Json("{\"ok\":false,\"message\":\"" + std::string(reason) + "\"}", status, reason);
}

RadioBrowserTestServer::Reply RadioBrowserTestServer::Answer(const Request& request) {
  const JsonValue stations = JsonValue::parse(stations_);
  auto byUuid = [&](std::string_view uuid) -> const JsonValue* {
    for (const JsonValue& station : stations)
      if (station.value("stationuuid", std::string()) == uuid) return &station;
    return nullptr;
  };
  if (request.Path == "/json/servers")
    return Json(JsonValue::array({{{"ip", "127.0.0.1"}, {"name", "127.0.0.1"}}}).dump());
  if (request.Path == "/json/stations/search") return Json(Search(stations, request.Params).dump());
  if (StartsWith(request.Path, "/json/stations/byuuid/")) {
    JsonValue list = JsonValue::array();
    if (const JsonValue* station = byUuid(request.Path.substr(std::string("/json/stations/byuuid/").size())))
      list.push_back(*station);
    return Json(list.dump());
  }
  if (StartsWith(request.Path, "/json/url/")) {
    std::string uuid = request.Path.substr(std::string("/json/url/").size());
    const JsonValue* station = byUuid(uuid);
    if (!station) return Json(R"({"ok":false,"message":"station not found"})");
    {
      std::lock_guard lock(mutex_);
      ++clicks_[uuid];
    }
    return Json(JsonValue{{"ok", true},
                     {"message", "retrieved station url"},
                     {"stationuuid", uuid},
                     {"name", station->value("name", "")},
                     {"url", station->value("url_resolved", "")}}
                    .dump());
  }
  return Status(404, "Not Found");
}

void RadioBrowserTestServer::AcceptLoop(std::chrono::steady_clock::time_point deadline) {
  while (!stopped_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    int ready = ::poll(fds, 2, RemainingMs(deadline));
    if (ready <= 0 || (fds[1].revents & POLLIN)) break;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Blocking calls give up by themselves: a forgotten client never keeps a thread.
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::lock_guard lock(mutex_);
    openFds_.push_back(fd);
    connections_.emplace_back(&RadioBrowserTestServer::Handle, this, fd);
  }
}

void RadioBrowserTestServer::Handle(int fd) {
  // OpenSSL writes with write(): a client gone away would raise SIGPIPE.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  SSL* ssl = SSL_new(context_);
  SSL_set_fd(ssl, fd);
  auto wait = [this](int ms) {
    pollfd stop{stopFd_, POLLIN, 0};
    return ::poll(&stop, 1, ms) == 0;
  };
  auto send = [&](std::string_view bytes) {
    size_t sent = 0;
    return bytes.empty() || SSL_write_ex(ssl, bytes.data(), bytes.size(), &sent) == 1;
  };
  if (SSL_accept(ssl) == 1) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      size_t got = 0;
      if (SSL_read_ex(ssl, buffer, sizeof buffer, &got) != 1) break;
      head.append(buffer, got);
    }
    Request request = ParseRequest(head.substr(0, head.find("\r\n\r\n")));
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      auto route = routes_.find(request.Path);
      if (route != routes_.end()) handler = route->second;
    }
    Reply reply = handler ? handler(request) : Answer(request);
    bool open = send(reply.Head);
    if (reply.DripMs > 0) {
      for (size_t i = 0; open && i < reply.Body.size(); ++i)
        open = send(std::string_view(reply.Body).substr(i, 1)) && wait(reply.DripMs);
    } else if (open) {
      open = send(reply.Body);
    }
    const std::string filler(64 * 1024, reply.FillerByte);
    for (uint64_t left = reply.Filler; open && left > 0 && !stopped_;) {
      size_t piece = static_cast<size_t>(std::min<uint64_t>(left, filler.size()));
      open = send(std::string_view(filler).substr(0, piece));
      left -= piece;
    }
    if (open && reply.Stall) {
      size_t got = 0;
      while (!stopped_ && SSL_read_ex(ssl, buffer, sizeof buffer, &got) == 1) {
      }
    }
    if (open) SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  ERR_clear_error();
  std::lock_guard lock(mutex_);
  openFds_.erase(std::find(openFds_.begin(), openFds_.end(), fd));
  ::close(fd);
}

std::string RadioBrowserStations(std::string_view stationAddress, std::string_view faviconUrl) {
  std::string stations = ReadTestFile(std::string(AWB_TEST_DATA) + "/radio-browser/stations.json");
  stations = ReplaceAll(stations, "@STATION@", stationAddress);
  return ReplaceAll(stations, "@FAVICON@", faviconUrl);
}
