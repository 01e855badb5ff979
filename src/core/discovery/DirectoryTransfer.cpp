#include "discovery/DirectoryTransfer.h"

#include "config/Lang.h"
#include "discovery/DirectoryRewriter.h"
#include "discovery/DirectoryServer.h"
#include "discovery/DirectoryTemplates.h"
#include "frontend/TaskQueue.h"
#include "frontend/Worker.h"
#include "net/TcpClient.h"
#include "net/TcpLines.h"
#include "text/TextUtil.h"

namespace {

constexpr const char* kWorkerKind = "directory";

// The directory's reading: a line that does not come in time reads as an
// empty line.
TcpLines::Result NextLine(TcpLines& lines, std::string& line) {
  TcpLines::Result result = lines.Next(line);
  if (result == TcpLines::Result::TimedOut) {
    line.clear();
    return TcpLines::Result::Line;
  }
  return result;
}

// The bytes of the answer read so far, against the page limit.
class AnswerSize {
 public:
  // False once the answer has grown past the limit.
  bool Add(const std::string& line) {
    bytes_ += line.size() + 1;
    return bytes_ <= kDirectoryPageLimit;
  }

 private:
  size_t bytes_ = 0;
};

}  // namespace

TDownloadThread::TDownloadThread(std::string host, int port, std::string path, DirectoryPageDelivery deliver)
    : host_(std::move(host)), port_(port), path_(std::move(path)), deliver_(std::move(deliver)) {}

TDownloadThread::~TDownloadThread() = default;

TcpClient& TDownloadThread::MakeClient() {
  std::lock_guard lock(clientMutex_);
  Client = std::make_shared<TcpClient>(host_, port_);
  Client->SetConnectTimeout(kDirectoryConnectTimeoutMs);
  Client->SetReadTimeout(kDirectoryReadTimeoutMs);
  // A cancel closes this connection; given before it existed, it closes it now.
  if (Worker* worker = CurrentWorker()) worker->SetCancelHook([client = Client] { client->Close(); });
  return *Client;
}

void TDownloadThread::FreeClient() {
  std::shared_ptr<TcpClient> client;
  {
    std::lock_guard lock(clientMutex_);
    client.swap(Client);
  }
}

void TDownloadThread::Cancel() {
  cancelled_ = true;
  if (worker_) worker_->Cancel();
}

bool TDownloadThread::Cancelled() const { return cancelled_; }

bool TDownloadThread::FetchDirectoryPage() {
  PageText = DirectoryAdvertisingHeader();
  TcpClient& client = MakeClient();
  try {
    client.Connect();
  } catch (const TcpError&) {
    if (Cancelled()) return false;
    PageText = Lang.BrowserConnectionFailed.Get();
    return true;
  }

  TcpLines lines(client);
  std::string line;
  TcpLines::Result read = TcpLines::Result::Line;
  try {
    client.WriteRequest(DirectoryRequest(host_, path_));
  } catch (const TcpError&) {
    read = TcpLines::Result::Failed;
  }
  if (read == TcpLines::Result::Line) read = NextLine(lines, line);
  if (Cancelled()) return false;
  if (read == TcpLines::Result::Failed) line.clear();
  if (line != "HTTP/1.1 200 OK") {
    // The status line comes from the network and is shown as HTML.
    PageText = HtmlEscape(line + " - " + path_);
    client.Close();
    return true;
  }
  if (read == TcpLines::Result::Ended) return false;

  AnswerSize size;
  auto tooLarge = [&] {
    client.Close();
    PageText = Lang.BrowserPageTooLarge.Get();
    return !Cancelled();
  };
  // Everything before the station part is dropped.
  while (true) {
    read = NextLine(lines, line);
    if (read != TcpLines::Result::Failed && Contains(line, kStationsMarker)) break;
    if (read != TcpLines::Result::Line) return false;
    if (!size.Add(line)) return tooLarge();
  }
  PageText += DirectoryStationHead();

  DirectoryPageRewriter rewriter;
  while (read == TcpLines::Result::Line) {
    read = NextLine(lines, line);
    if (Cancelled()) return false;
    if (read == TcpLines::Result::Failed) break;
    if (!size.Add(line)) return tooLarge();
    if (read == TcpLines::Result::Line || !line.empty()) rewriter.Line(line);
    if (rewriter.Closed()) {
      // The connection stays open until ShowDirectoryPage frees the client.
      PageText += rewriter.Text();
      return true;
    }
  }
  client.Close();
  if (read == TcpLines::Result::Failed || rewriter.InScript()) {
    PageText.clear();
  } else {
    PageText += rewriter.Text();
  }
  return !Cancelled();
}

void TDownloadThread::ShowDirectoryPage() {
  FreeClient();
  // A transfer cancelled by the time-out or by a newer transfer leaves the
  // window as it is. (Both cancel on the main thread, as this runs.)
  if (!Cancelled()) deliver_(DirectoryPageFrame(PageText));
  PageText.clear();
}

void TDownloadThread::Execute(Worker& worker) {
  if (FetchDirectoryPage() && !worker.Cancelled() && !Cancelled()) TheTaskQueue().Invoke([this] { ShowDirectoryPage(); });
  FreeClient();
}

bool TDownloadThread::Start(const std::shared_ptr<TDownloadThread>& transfer) {
  transfer->worker_ = Worker::Start(kWorkerKind, [transfer](Worker& worker) { transfer->Execute(worker); });
  return transfer->worker_ != nullptr;
}

StationDirectory::StationDirectory(DirectoryPageDelivery delivered) : delivered_(std::move(delivered)) {}

StationDirectory::~StationDirectory() { Cancel(); }

void StationDirectory::Fetch(const std::string& path) {
  Cancel();
  // The delivery runs only while this transfer is the directory's: a newer
  // one, a cancel and the directory's end cancel it first.
  auto transfer = std::make_shared<TDownloadThread>(DirectoryHost(), DirectoryPort(), path, [this](const std::string& page) {
    transfer_.reset();
    delivered_(page);
  });
  if (TDownloadThread::Start(transfer)) transfer_ = std::move(transfer);
}

void StationDirectory::Cancel() {
  if (transfer_) transfer_->Cancel();
  transfer_.reset();
}

int RunningDirectoryWorkers() { return RunningWorkers(kWorkerKind); }
