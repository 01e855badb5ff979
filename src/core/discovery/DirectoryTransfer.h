#pragma once
// The station directory's transfers: a worker fetches a page over HTTP/1.0,
// keeps its station part, rewrites it and hands it to the main thread, which
// frames it and gives it to the directory's owner (its window). Each transfer
// has its own connection; the main thread may cancel it at any time, after
// which it delivers nothing.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TcpClient;
class Worker;

// The framed page of a transfer, handed over on the main thread.
using DirectoryPageDelivery = std::function<void(const std::string& page)>;

class TDownloadThread {
 public:
  TDownloadThread(std::string host, int port, std::string path, DirectoryPageDelivery deliver);
  ~TDownloadThread();

  // Runs the transfer on a worker of its own. False when none could be started.
  static bool Start(const std::shared_ptr<TDownloadThread>& transfer);

  // Worker. Leaves the page body in PageText; false when no page is to be
  // delivered (the marker never came, or the transfer was cancelled).
  bool FetchDirectoryPage();
  // Main thread, while the worker waits: delivers PageText in the program's
  // frame, unless the transfer was cancelled.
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
  const DirectoryPageDelivery deliver_;
  std::shared_ptr<Worker> worker_;  // main thread only
  std::atomic<bool> cancelled_{false};
  std::mutex clientMutex_;
  std::shared_ptr<TcpClient> Client;  // this transfer's connection only
};

// The station directory of one window: at most one transfer at a time, each
// for a page given by its path. Main thread.
class StationDirectory {
 public:
  // `delivered` receives each transfer's page (the station part, a status
  // text, the connection-failure text or an empty page) in the program's
  // frame; a cancelled transfer delivers nothing.
  explicit StationDirectory(DirectoryPageDelivery delivered);
  ~StationDirectory();
  StationDirectory(const StationDirectory&) = delete;
  StationDirectory& operator=(const StationDirectory&) = delete;

  // Fetches `path` (without its leading "/"; empty for the front page) from
  // the directory site. A transfer still running is cancelled first and its
  // result dropped.
  void Fetch(const std::string& path);
  // Cancels the running transfer, if any.
  void Cancel();

 private:
  DirectoryPageDelivery delivered_;
  std::shared_ptr<TDownloadThread> transfer_;
};

// Transfers whose worker has not ended and been joined yet, cancelled ones included.
int RunningDirectoryWorkers();
