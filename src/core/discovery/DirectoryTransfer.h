#pragma once
// One directory transfer: a worker fetches a page over HTTP/1.0, keeps its
// station part, rewrites it and hands it to the main thread, which frames it
// and shows it in the directory window. Each transfer has its own connection;
// the main thread may cancel it at any time, after which it delivers nothing.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class TcpClient;
class Worker;

class TDownloadThread {
 public:
  TDownloadThread(std::string host, int port, std::string path);
  ~TDownloadThread();

  // Runs the transfer on a worker of its own. False when none could be started.
  static bool Start(const std::shared_ptr<TDownloadThread>& transfer);

  // Worker. Leaves the page body in PageText; false when no page is to be
  // delivered (the marker never came, or the transfer was cancelled).
  bool FetchDirectoryPage();
  // Main thread, while the worker waits: shows PageText in the window.
  void ShowDirectoryPage();

  // Closes the connection so that a blocked read fails, and drops the result.
  // Any thread; idempotent.
  void Cancel();
  bool Cancelled() const;

  std::string PageText;

 private:
  void Execute(Worker& worker);
  TcpClient& MakeClient();
  void FreeClient();

  const std::string host_;
  const int port_;
  const std::string path_;
  std::shared_ptr<Worker> worker_;  // main thread only
  std::atomic<bool> cancelled_{false};
  std::mutex clientMutex_;
  std::shared_ptr<TcpClient> Client;  // this transfer's connection only
};

namespace ShoutCastForm {
// The directory window's one transfer record. Main thread.
struct TDownloader {
  std::shared_ptr<TDownloadThread> Thread;  // the running transfer, if any
  std::string Path;                         // without its leading "/"; empty for the front page
  std::string Host;
};
}  // namespace ShoutCastForm

extern ShoutCastForm::TDownloader DirectoryDownload;

// Starts a transfer of DirectoryDownload.Path from the directory site. A
// transfer still running is cancelled first and its result dropped. Main thread.
void StartDirectoryTransfer();
// Cancels the running transfer, if any. Main thread.
void CancelDirectoryTransfer();
// Transfers whose worker has not ended and been joined yet, cancelled ones included.
int RunningDirectoryWorkers();
