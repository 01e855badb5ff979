#include "discovery/PlaylistResolver.h"

#include <utility>

#include "config/AddressBook.h"
#include "config/ConnectFailureText.h"
#include "config/Lang.h"
#include "frontend/FrontEndRequests.h"
#include "frontend/TaskQueue.h"
#include "frontend/Worker.h"
#include "net/TcpClient.h"
#include "net/TcpLines.h"
#include "text/TextUtil.h"

using GetPlayListUnit::TDownloader;

std::shared_ptr<TDownloader> CurrentResolver;

namespace {

constexpr const char* kWorkerKind = "playlist";

// While a completion presses start: the hops of the resolution that a
// playlist address then starts. Main thread.
int chainedHops = 0;

// `bytes` counts the lines read after the status line, the headers included.
void ReadBody(TcpLines& lines, PlaylistBodyParser& parser, uint64_t bytes) {
  std::string line;
  while (true) {
    switch (lines.Next(line)) {
      case TcpLines::Result::Line:
        // A server that keeps sending is cut off, as one that stalls is.
        bytes += line.size() + 1;
        if (bytes > kMaxPlaylistBodyBytes) {
          parser.End();
          return;
        }
        parser.Line(line);
        break;
      case TcpLines::Result::Ended:
        parser.End(line);
        return;
      case TcpLines::Result::TimedOut:
        // A server may keep the connection open after its last line, which
        // then has no line end: it is the data that waits in the buffer.
        parser.End(lines.TakeBuffered());
        return;
      case TcpLines::Result::Failed:
        return;
    }
  }
}

void Release(const std::shared_ptr<TDownloader>& resolver) {
  resolver->Busy = false;
  if (CurrentResolver == resolver) CurrentResolver.reset();
}

// Runs on the main thread while the worker waits.
void CompleteResolution(const std::shared_ptr<TDownloader>& resolver, const PlaylistFetchResult& result) {
  // A cancelled resolution, or one that is no longer the current one, hands
  // nothing over.
  if (resolver->Thread->Cancelled() || CurrentResolver != resolver) {
    Release(resolver);
    return;
  }
  {
    // Released even when the front end throws, so that a later start is not refused.
    struct ReleaseAtEnd {
      const std::shared_ptr<TDownloader>& resolver;
      ~ReleaseAtEnd() { Release(resolver); }
    } release{resolver};
    for (const std::string& address : result.Addresses) AddAddress(address);
    if (!result.Outcome.empty()) TheFrontEndRequests().ShowConsoleMessage(result.Outcome);
    if (!result.Failure.empty()) TheFrontEndRequests().ShowConsoleMessage(result.Failure);
    // Any other answer without an address (another status, no status line,
    // a playlist that lists nothing) would otherwise leave the line as it was.
    if (result.Addresses.empty() && result.Outcome.empty() && result.Failure.empty())
      TheFrontEndRequests().ShowConsoleMessage(Lang.PlaylistNotFetched);
  }
  if (result.Addresses.empty()) return;
  struct Chain {
    int previous;
    explicit Chain(int hops) : previous(std::exchange(chainedHops, hops)) {}
    ~Chain() { chainedHops = previous; }
  } chain(resolver->Hops + 1);
  TheFrontEndRequests().PressStart();
}

}  // namespace

PlaylistFetchResult FetchPlaylist(const PlaylistTarget& target, TcpClient& client) {
  PlaylistFetchResult result;
  PlaylistBodyParser parser(target.Kind);
  try {
    client.SetConnectTimeout(kPlaylistConnectTimeoutMs);
    client.SetReadTimeout(kPlaylistReadTimeoutMs);
    client.Connect();
    client.WriteRequest(PlaylistRequest(target));

    TcpLines lines(client);
    std::string line;
    std::optional<int> status;
    if (lines.Next(line) == TcpLines::Result::Line) status = PlaylistStatusCode(line);
    if (status == 400) {
      result.Outcome = kPlaylistNotFound;
    } else if (status == 500) {
      result.Outcome = kPlaylistServerError;
    } else if (status == 200) {
      bool headersEnded = false;
      uint64_t bytes = 0;
      while (lines.Next(line) == TcpLines::Result::Line) {
        bytes += line.size() + 1;
        if (bytes > kMaxPlaylistBodyBytes) break;
        if (Trim(line).empty()) {
          headersEnded = true;
          break;
        }
      }
      if (headersEnded) ReadBody(lines, parser, bytes);
    }
  } catch (const TcpError& error) {
    // No connection, or it broke while the request went out: no result, and
    // why, unless a stop closed it.
    if (!client.ClosedHere()) result.Failure = ConnectFailureText(error);
  } catch (const std::exception& error) {
    result.Failure = error.what();
  }
  client.Close();
  result.Addresses = parser.Addresses();
  return result;
}

void TDownloader::Download(std::string_view address) {
  std::optional<PlaylistTarget> target = ParsePlaylistAddress(address);
  if (!target) {
    // Nothing can be fetched from it (a port that is no number).
    if (CurrentResolver.get() == this) CurrentResolver.reset();
    TheFrontEndRequests().ShowConsoleMessage(Lang.PlaylistNotFetched);
    return;
  }
  Host = target->Host;
  Path = target->Path;
  Port = target->Port;
  Kind = static_cast<uint8_t>(target->Kind);
  Secure = target->Secure;
  Busy = true;
  std::shared_ptr<TDownloader> self = CurrentResolver.get() == this ? CurrentResolver : nullptr;
  if (self)
    Thread = Worker::Start(kWorkerKind, [self](Worker& worker) { DownloadThread::Execute(worker, self); });
  if (!Thread) {
    Busy = false;
    if (self) CurrentResolver.reset();
  }
}

void DownloadThread::Execute(Worker& worker, std::shared_ptr<TDownloader> resolver) {
  PlaylistTarget target{resolver->Host, resolver->Path, resolver->Port,
                        static_cast<PlaylistKind>(resolver->Kind), resolver->Secure};
  auto client =
      std::make_shared<TcpClient>(target.Host, target.Port, target.Secure ? Transport::Tls : Transport::Tcp);
  worker.SetCancelHook([client] { client->Close(); });
  resolver->Client = client;
  PlaylistFetchResult result = FetchPlaylist(target, *client);
  resolver->Client.reset();
  TheTaskQueue().Invoke([&resolver, &result] { CompleteResolution(resolver, result); });
}

bool StartPlaylistResolver(std::string_view address) {
  if (PlaylistResolutionRunning()) return false;
  if (chainedHops > kMaxPlaylistHopsInARow) {
    // A playlist that lists itself, or a cycle of them, ends here.
    TheFrontEndRequests().ShowConsoleMessage(Lang.TooManyPlaylists);
    return false;
  }
  CurrentResolver = std::make_shared<TDownloader>();
  CurrentResolver->Hops = chainedHops;
  CurrentResolver->Download(address);
  return CurrentResolver != nullptr;
}

void CancelPlaylistResolution() {
  if (!CurrentResolver) return;
  std::shared_ptr<TDownloader> resolver = std::move(CurrentResolver);
  if (resolver->Thread) resolver->Thread->Cancel();
  resolver->Busy = false;
}

bool PlaylistResolutionRunning() { return CurrentResolver && CurrentResolver->Busy; }

int RunningResolverWorkers() { return RunningWorkers(kWorkerKind); }
