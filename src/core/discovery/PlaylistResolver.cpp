#include "discovery/PlaylistResolver.h"

#include <atomic>
#include <limits>
#include <system_error>
#include <thread>

#include "frontend/FrontEnd.h"
#include "net/TcpClient.h"
#include "text/TextUtil.h"
#include "config/Version.h"

std::unique_ptr<TDownloader> CurrentResolver;

namespace {

std::atomic<int> runningWorkers{0};

constexpr std::string_view kHttp = "http://";

// Body lines straight from the socket. The resolver must tell a line that did
// not arrive in time (reading stops) from an empty line and from the end of the
// data (the text after the last line end is still read), so it keeps its own
// receive buffer over ReadAvailable.
class SocketLines {
 public:
  enum class Result { Line, Ended, Stopped };

  explicit SocketLines(TcpClient& client) : client_(client) {}

  // Line: one line without its CR LF. Ended: the server closed the connection;
  // `line` holds what came after the last line end. Stopped: a time-out, a
  // broken connection or an overlong line.
  Result Next(std::string& line) {
    while (true) {
      size_t newline = buffer_.find('\n', scanned_);
      if (newline != std::string::npos) {
        size_t length = newline;
        if (length > 0 && buffer_[length - 1] == '\r') --length;
        line.assign(buffer_, 0, length);
        buffer_.erase(0, newline + 1);
        scanned_ = 0;
        return Result::Line;
      }
      if (buffer_.size() > TcpClient::kMaxLineLength) return Result::Stopped;
      scanned_ = buffer_.size();
      try {
        std::string_view chunk = client_.ReadAvailable(4096);
        buffer_.append(chunk);
      } catch (const TcpError&) {
        // A time-out or a reset leaves the connection open; an orderly close
        // by the server does not.
        if (client_.Connected()) return Result::Stopped;
        line.swap(buffer_);
        buffer_.clear();
        scanned_ = 0;
        return Result::Ended;
      }
    }
  }

 private:
  TcpClient& client_;
  std::string buffer_;
  size_t scanned_ = 0;
};

void ReadBody(SocketLines& lines, PlaylistBodyParser& parser) {
  std::string line;
  while (true) {
    switch (lines.Next(line)) {
      case SocketLines::Result::Line:
        parser.Line(line);
        break;
      case SocketLines::Result::Ended:
        parser.End(line);
        return;
      case SocketLines::Result::Stopped:
        return;
    }
  }
}

// Runs on the main thread while the worker waits.
void CompleteResolution(TDownloader* resolver, const PlaylistFetchResult& result) {
  {
    // Freed even when the front end throws, so that a later start is not refused.
    struct Release {
      TDownloader* resolver;
      ~Release() {
        resolver->Busy = false;
        if (CurrentResolver.get() == resolver) CurrentResolver.reset();
      }
    } release{resolver};
    for (const std::string& address : result.Addresses) TheFrontEnd().AddAddress(address);
    if (!result.Outcome.empty()) TheFrontEnd().ShowConsoleMessage(result.Outcome);
  }
  if (!result.Addresses.empty()) TheFrontEnd().PressStart();
}

}  // namespace

bool IsPlaylistAddress(std::string_view address) {
  std::string lower = LowerCase(address);
  return EndsWith(lower, ".m3u") || EndsWith(lower, ".pls") || EndsWith(lower, ".xspf");
}

std::optional<PlaylistKind> PlaylistKindOf(std::string_view address) {
  std::string_view tail = address.size() > 6 ? address.substr(address.size() - 6) : address;
  size_t dot = tail.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension = Trim(LowerCase(tail.substr(dot + 1)));
  if (extension == "m3u") return PlaylistKind::M3U;
  if (extension == "pls") return PlaylistKind::PLS;
  if (extension == "xspf") return PlaylistKind::XSPF;
  return std::nullopt;
}

std::optional<PlaylistTarget> ParsePlaylistAddress(std::string_view address) {
  std::string text = ReplaceAll(Trim(address), kHttp, "");
  std::optional<PlaylistKind> kind = PlaylistKindOf(text);
  if (!kind) return std::nullopt;

  PlaylistTarget target;
  target.Kind = *kind;
  size_t slash = text.find('/');
  std::string hostPart = text.substr(0, slash);
  if (slash != std::string::npos) target.Path = text.substr(slash + 1);

  size_t colon = hostPart.find(':');
  if (colon == std::string::npos) {
    target.Host = hostPart;
    return target;
  }
  target.Host = hostPart.substr(0, colon);
  std::optional<int64_t> port = ParseDecimal(Trim(std::string_view(hostPart).substr(colon + 1)));
  if (!port || *port < std::numeric_limits<int32_t>::min() ||
      *port > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  target.Port = static_cast<int32_t>(*port);
  return target;
}

std::string PlaylistRequest(const PlaylistTarget& target) {
  return "GET /" + target.Path + " HTTP/1.0\r\n" +
         "Host: " + target.Host + "\r\n" +
         "Referer: http://" + target.Host + "\r\n" +
         "Accept: */*\r\n" +
         "User-Agent: Airwavebottler " + ProgramVersion() + "\r\n" +
         "\r\n";
}

std::optional<int> PlaylistStatusCode(std::string_view statusLine) {
  std::string line = Trim(statusLine);
  size_t first = line.find(' ');
  if (first == std::string::npos) return std::nullopt;
  size_t second = line.find(' ', first + 1);
  if (second == std::string::npos) return std::nullopt;
  std::optional<int64_t> code =
      ParseDecimal(Trim(std::string_view(line).substr(first + 1, second - first - 1)));
  if (!code || *code < std::numeric_limits<int>::min() || *code > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(*code);
}

void PlaylistBodyParser::Take(std::string address) {
  if (!address.empty()) addresses_.push_back(std::move(address));
}

void PlaylistBodyParser::Line(std::string_view raw) {
  if (ended_) return;
  std::string line = Trim(raw);
  switch (kind_) {
    case PlaylistKind::PLS:
      if (StartsWith(line, "File") && Contains(line, "=http://")) {
        std::string address = Trim(ReplaceAll(line.substr(line.find(kHttp)), kHttp, ""));
        if (!address.empty() && address.back() == '/') address.pop_back();
        Take(std::move(address));
      }
      break;
    case PlaylistKind::XSPF: {
      constexpr std::string_view kOpen = "<location>";
      constexpr std::string_view kClose = "</location>";
      size_t open = line.find(kOpen);
      if (open == std::string::npos || !Contains(line, kClose)) break;
      size_t start = open + kOpen.size();
      size_t close = line.find(kClose, start);
      if (close != std::string::npos) Take(Trim(line.substr(start, close - start)));
      break;
    }
    case PlaylistKind::M3U:
      if (afterExtinf_) {
        afterExtinf_ = false;
        Take(line);
      } else if (StartsWith(line, "#EXTINF:")) {
        afterExtinf_ = true;
      }
      break;
  }
  lastLine_ = std::move(line);
}

void PlaylistBodyParser::End(std::string_view rest) {
  if (ended_) return;
  // What arrived without a line end is the last line. After "#EXTINF:" it
  // stands in for the entry's address line even when there is none, so that
  // the info line itself is never taken for an address.
  if (!rest.empty() || afterExtinf_) Line(rest);
  ended_ = true;
  // An M3U list yields its last line once more: a plain list has no
  // "#EXTINF:" lines and is read from this alone.
  if (kind_ == PlaylistKind::M3U) Take(lastLine_);
}

std::vector<std::string> ParsePlaylistBody(PlaylistKind kind, std::string_view body) {
  PlaylistBodyParser parser(kind);
  size_t newline;
  while ((newline = body.find('\n')) != std::string_view::npos) {
    std::string_view line = body.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    parser.Line(line);
    body.remove_prefix(newline + 1);
  }
  parser.End(body);
  return parser.Addresses();
}

PlaylistFetchResult FetchPlaylist(const PlaylistTarget& target, TcpClient& client) {
  PlaylistFetchResult result;
  PlaylistBodyParser parser(target.Kind);
  try {
    client.SetConnectTimeout(kPlaylistConnectTimeoutMs);
    client.SetReadTimeout(kPlaylistReadTimeoutMs);
    client.Connect();
    client.Write(PlaylistRequest(target));

    SocketLines lines(client);
    std::string line;
    std::optional<int> status;
    if (lines.Next(line) == SocketLines::Result::Line) status = PlaylistStatusCode(line);
    if (status == 400) {
      result.Outcome = kPlaylistNotFound;
    } else if (status == 500) {
      result.Outcome = kPlaylistServerError;
    } else if (status == 200) {
      bool headersEnded = false;
      while (lines.Next(line) == SocketLines::Result::Line) {
        if (Trim(line).empty()) {
          headersEnded = true;
          break;
        }
      }
      if (headersEnded) ReadBody(lines, parser);
    }
  } catch (const std::exception&) {
    // No connection, or it broke while the request went out: no result.
  }
  client.Close();
  result.Addresses = parser.Addresses();
  return result;
}

std::optional<PlaylistFetchResult> ResolvePlaylist(std::string_view address) {
  std::optional<PlaylistTarget> target = ParsePlaylistAddress(address);
  if (!target) return std::nullopt;
  TcpClient client(target->Host, target->Port);
  return FetchPlaylist(*target, client);
}

TDownloader::~TDownloader() = default;

void TDownloader::Download(std::string_view address) {
  std::optional<PlaylistTarget> target = ParsePlaylistAddress(address);
  if (!target) {
    // Dropped without a message; this object is gone after the reset.
    if (CurrentResolver.get() == this) CurrentResolver.reset();
    return;
  }
  Host = target->Host;
  Path = target->Path;
  Port = target->Port;
  Kind = static_cast<uint8_t>(target->Kind);
  Busy = true;
  DownloadThread::Start(*this);
}

void DownloadThread::Start(TDownloader& resolver) {
  std::unique_ptr<DownloadThread> worker(new DownloadThread(resolver));
  resolver.Thread = worker.get();
  ++runningWorkers;
  try {
    std::thread([self = worker.get()] {
      self->Execute();
      delete self;
      --runningWorkers;
    }).detach();
  } catch (const std::system_error&) {
    --runningWorkers;
    resolver.Thread = nullptr;
    resolver.Busy = false;
    if (CurrentResolver.get() == &resolver) CurrentResolver.reset();
    return;
  }
  worker.release();
}

void DownloadThread::Execute() {
  TDownloader* resolver = &resolver_;
  PlaylistTarget target{resolver->Host, resolver->Path, resolver->Port,
                        static_cast<PlaylistKind>(resolver->Kind)};
  resolver->Client = std::make_unique<TcpClient>(target.Host, target.Port);
  PlaylistFetchResult result = FetchPlaylist(target, *resolver->Client);
  resolver->Client.reset();
  TheFrontEnd().Invoke([resolver, &result] { CompleteResolution(resolver, result); });
}

bool StartPlaylistResolver(std::string_view address) {
  if (CurrentResolver && CurrentResolver->Busy) return false;
  CurrentResolver = std::make_unique<TDownloader>();
  CurrentResolver->Download(address);
  return CurrentResolver != nullptr;
}

int RunningResolverWorkers() { return runningWorkers; }
