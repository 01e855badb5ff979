#include "discovery/WebFetch.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "config/Version.h"
#include "discovery/StationJson.h"
#include "frontend/Worker.h"
#include "net/HostPort.h"
#include "net/TcpClient.h"
#include "text/TextUtil.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";
// The status line and the headers together.
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kReadPiece = 64 * 1024;

std::mutex timeoutsMutex;
WebTimeouts timeouts;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool HoldsControlsOrSpaces(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

bool IsIpv6Literal(std::string_view host) {
  return host.find(':') != std::string_view::npos &&
         std::all_of(host.begin(), host.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
         });
}

// A text of the server's in a message: no control characters, not too long.
std::string Shown(std::string_view text) { return CutUtf8(ControlsToSpaces(ToUtf8(Trim(text))), 80); }

std::string MiB(size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

struct Head {
  int status = 0;
  std::string statusText;  // the status line after its "HTTP/1.x "
  std::string contentType;
  std::optional<uint64_t> contentLength;
  std::string location;
  bool chunked = false;
};

// The head up to its empty line; nothing when it is not HTTP.
std::optional<Head> ParseHead(std::string_view text) {
  std::vector<std::string> lines = Explode("\n", text);
  if (lines.empty()) return std::nullopt;
  for (std::string& line : lines)
    if (EndsWith(line, "\r")) line.pop_back();
  const std::string& statusLine = lines.front();
  if (!StartsWith(statusLine, "HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ') return std::nullopt;
  std::optional<int64_t> code = ParseDecimal(std::string_view(statusLine).substr(9, 3));
  if (!code || *code < 100 || *code > 999 || (statusLine.size() > 12 && statusLine[12] != ' ')) return std::nullopt;
  Head head;
  head.status = static_cast<int>(*code);
  head.statusText = Shown(statusLine.substr(9));
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    std::string name = LowerCase(Trim(std::string_view(lines[i]).substr(0, colon)));
    std::string value = Trim(std::string_view(lines[i]).substr(colon + 1));
    if (name == "content-type") {
      head.contentType = LowerCase(value);
    } else if (name == "content-length") {
      std::optional<int64_t> length = ParseDecimal(value);
      if (!length || *length < 0) return std::nullopt;
      head.contentLength = static_cast<uint64_t>(*length);
    } else if (name == "location") {
      head.location = value;
    } else if (name == "transfer-encoding") {
      head.chunked = Contains(LowerCase(value), "chunked");
    }
  }
  return head;
}

std::optional<WebTarget> RedirectTarget(const WebTarget& from, std::string_view location) {
  if (StartsWith(location, "/") && !StartsWith(location, "//")) {
    if (HoldsControlsOrSpaces(location)) return std::nullopt;
    WebTarget target = from;
    target.Path = std::string(location.substr(0, location.find('#')));
    return target;
  }
  return ParseWebUrl(location);
}

// One connection: the request, the head, and the body of a success.
class Exchange {
 public:
  Exchange(TcpClient& client, Clock::time_point deadline, int readMs)
      : client_(client), deadline_(deadline), readMs_(readMs) {}

  // Appends what arrives next to `into`; false at the end of the data
  // (`ended_`) or on a failure (`failure_`, `why_`).
  bool More(std::string& into, size_t max) {
    int left = RemainingMs(deadline_);
    if (left == 0) return Failed(DirectoryFailure::Unreachable, "the answer took too long.");
    client_.SetReadTimeout(std::min(readMs_, left));
    try {
      std::string_view piece = client_.ReadAvailable(max);
      into.append(piece);
      return true;
    } catch (const TcpError& error) {
      if (client_.ClosedHere()) return Failed(DirectoryFailure::Cancelled, "the request was cancelled.");
      if (client_.PeerClosed()) {
        ended_ = true;
        return false;
      }
      // The read's time-out was cut to what was left of the whole (each time
      // in whole milliseconds, so it may end a moment before the deadline).
      if (Clock::now() + std::chrono::milliseconds(10) >= deadline_)
        return Failed(DirectoryFailure::Unreachable, "the answer took too long.");
      return Failed(DirectoryFailure::Unreachable, error.what());
    }
  }

  bool Failed(DirectoryFailure kind, std::string why) {
    failure_ = kind;
    why_ = std::move(why);
    return false;
  }

  bool ended_ = false;
  DirectoryFailure failure_ = DirectoryFailure::None;
  std::string why_;

 private:
  TcpClient& client_;
  Clock::time_point deadline_;
  int readMs_;
};

}  // namespace

std::string WebTarget::HostText() const {
  std::string text = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
  if (Port != (Secure ? 443 : 80)) text += ":" + std::to_string(Port);
  return text;
}

std::optional<WebTarget> ParseWebUrl(std::string_view url) {
  std::string text = Trim(url);
  if (text.empty() || HoldsControlsOrSpaces(text)) return std::nullopt;
  WebTarget target;
  std::string scheme = LowerCase(text.substr(0, kHttps.size()));
  if (StartsWith(scheme, kHttps)) {
    text.erase(0, kHttps.size());
  } else if (StartsWith(scheme, kHttp)) {
    text.erase(0, kHttp.size());
    target.Secure = false;
    target.Port = 80;
  } else {
    return std::nullopt;
  }
  size_t pathStart = text.find_first_of("/?#");
  std::string authority = text.substr(0, pathStart);
  std::string path = pathStart == std::string::npos ? "/" : text.substr(pathStart);
  path = path.substr(0, path.find('#'));
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  target.Path = path;

  std::optional<std::string> port;
  if (StartsWith(authority, "[")) {
    size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    target.Host = authority.substr(1, close - 1);
    if (!IsIpv6Literal(target.Host)) return std::nullopt;
    std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else {
    HostAndPort parts = SplitHostPort(authority);
    target.Host = parts.host;
    port = parts.port;
    if (!IsPlainHostName(target.Host)) return std::nullopt;
  }
  if (port) {
    std::optional<int32_t> number = ParsePortNumber(*port);
    if (!number || *number < 1 || *number > 65535) return std::nullopt;
    target.Port = *number;
  }
  return target;
}

WebTimeouts DirectoryTimeouts() {
  std::lock_guard lock(timeoutsMutex);
  return timeouts;
}

void SetDirectoryTimeoutsForTesting(WebTimeouts value) {
  std::lock_guard lock(timeoutsMutex);
  timeouts = value;
}

std::string DirectoryUserAgent() { return "Airwavebottler/" + ProgramVersion(); }

std::string WebRequest(const WebTarget& target, const char* accept) {
  return "GET " + target.Path + " HTTP/1.0\r\n" +
         "Host: " + target.HostText() + "\r\n" +
         "User-Agent: " + DirectoryUserAgent() + "\r\n" +
         "Accept: " + accept + "\r\n" +
         "Connection: close\r\n\r\n";
}

WebAnswer FetchWeb(WebTarget target, const WebFetchLimits& limits) {
  const WebTimeouts limitsInTime = DirectoryTimeouts();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitsInTime.totalMs);
  WebAnswer answer;
  auto fail = [&](DirectoryFailure kind, const std::string& why) {
    answer.Failure = kind;
    answer.Error = target.HostText() + ": " + why;
    answer.Body.clear();
    return answer;
  };

  for (int hop = 0;; ++hop) {
    if (!target.Secure && !limits.PlainHttp)
      return fail(DirectoryFailure::Redirects, "a redirect to plain http is not followed.");
    auto client =
        std::make_shared<TcpClient>(target.Host, target.Port, target.Secure ? Transport::Tls : Transport::Tcp);
    // A cancel closes this connection; given before it existed, it closes it now.
    if (Worker* worker = CurrentWorker()) worker->SetCancelHook([client] { client->Close(); });
    client->SetConnectTimeout(std::clamp(RemainingMs(deadline), 1, limitsInTime.connectMs));
    try {
      client->Connect();
      client->WriteRequest(WebRequest(target, limits.Accept));
    } catch (const TcpError& error) {
      if (client->ClosedHere()) return fail(DirectoryFailure::Cancelled, "the request was cancelled.");
      return fail(DirectoryFailure::Unreachable, error.what());
    }

    Exchange exchange(*client, deadline, limitsInTime.readMs);
    std::string data;
    size_t headEnd = std::string::npos;
    size_t separator = 0;
    while (headEnd == std::string::npos) {
      if (!exchange.More(data, kReadPiece)) {
        if (exchange.failure_ != DirectoryFailure::None) return fail(exchange.failure_, exchange.why_);
        return fail(DirectoryFailure::Unreachable, data.empty() ? "the server closed the connection without an answer."
                                                                : "the answer broke off in its head.");
      }
      for (std::string_view end : {"\r\n\r\n", "\n\n"}) {
        size_t found = data.find(end);
        if (found != std::string::npos && found < headEnd) {
          headEnd = found;
          separator = end.size();
        }
      }
      if (headEnd == std::string::npos && data.size() > kMaxHeadBytes)
        return fail(DirectoryFailure::Unreachable, "the head of the answer is too long.");
    }
    std::optional<Head> head = ParseHead(std::string_view(data).substr(0, headEnd));
    if (!head) return fail(DirectoryFailure::Unreachable, "the answer is not HTTP.");
    answer.Status = head->status;
    answer.ContentType = head->contentType;

    const bool redirect = head->status == 301 || head->status == 302 || head->status == 303 ||
                          head->status == 307 || head->status == 308;
    if (redirect && !head->location.empty()) {
      if (hop >= kMaxWebRedirects)
        return fail(DirectoryFailure::Redirects, "more than " + std::to_string(kMaxWebRedirects) + " redirects.");
      std::optional<WebTarget> next = RedirectTarget(target, head->location);
      if (!next) return fail(DirectoryFailure::Redirects, "a redirect to an unusable address.");
      target = std::move(*next);
      continue;
    }
    if (head->status >= 500) return fail(DirectoryFailure::ServerError, "answered " + head->statusText + ".");
    if (head->status < 200 || head->status > 299)
      return fail(DirectoryFailure::HttpStatus, "answered " + head->statusText + ".");
    if (head->chunked) return fail(DirectoryFailure::Unreachable, "the answer came in chunks, which HTTP/1.0 does not use.");
    if (head->contentLength && *head->contentLength > limits.MaxBytes)
      return fail(DirectoryFailure::TooLarge, "the answer is larger than " + MiB(limits.MaxBytes) + ".");

    std::string body = data.substr(headEnd + separator);
    const size_t wanted = head->contentLength ? static_cast<size_t>(*head->contentLength) : limits.MaxBytes + 1;
    while (body.size() < wanted) {
      if (!exchange.More(body, std::min(kReadPiece, wanted - body.size()))) {
        if (exchange.failure_ != DirectoryFailure::None) return fail(exchange.failure_, exchange.why_);
        break;
      }
    }
    if (body.size() > limits.MaxBytes)
      return fail(DirectoryFailure::TooLarge, "the answer is larger than " + MiB(limits.MaxBytes) + ".");
    if (head->contentLength && body.size() < wanted) return fail(DirectoryFailure::Unreachable, "the answer broke off.");
    body.resize(std::min(body.size(), wanted));
    answer.Body = std::move(body);
    client->Close();
    return answer;
  }
}
