#pragma once
// Station directory pages. The browser window never loads the directory site
// itself: a worker fetches one page over HTTP/1.0, keeps its station part,
// rewrites it line by line to the program's look and hands it to the main
// thread, which frames it with the HTMLBODY template and shows it.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class TcpClient;

inline constexpr const char* kDirectoryHost = "www.shoutcast.com";
inline constexpr int kDirectoryPort = 80;
inline constexpr int kDirectoryConnectTimeoutMs = 5000;
inline constexpr int kDirectoryReadTimeoutMs = 2000;
inline constexpr const char* kStationsMarker = "Most Popular Stations";

// The server that transfers go to: the directory site unless a test has
// pointed it at a local one. Main thread.
std::string DirectoryHost();
int DirectoryPort();
void SetDirectoryServerForTesting(std::string host, int port);
void ResetDirectoryServer();

// The directory browser window as the core sees it. Every call comes on the
// main thread.
class DirectoryWindow {
 public:
  virtual ~DirectoryWindow() = default;
  // Shows an HTML text in the embedded browser.
  virtual void LoadHTML(const std::string& html) = 0;
  // (Re)starts the one-shot time-out of a transfer; when it fires the window
  // calls DirectoryTimeOut.
  virtual void StartTimeOutTimer(int ms) = 0;
  virtual void StopTimeOutTimer() = 0;
  // Switches the automatic refresh on with this period; when it fires the
  // window calls DirectoryRefresh.
  virtual void StartAutoRefresh(int ms) = 0;
};

// The window that pages go to; none while it does not exist.
void SetDirectoryWindow(DirectoryWindow* window);
DirectoryWindow* TheDirectoryWindow();

// A template built into the program with every `placeholder` replaced by `content`.
std::string FillTemplate(std::string_view name, std::string_view placeholder,
                         std::string_view content);

// The fixed texts of a page and of the request.
std::string DirectoryAdvertisingHeader();
std::string DirectoryRequest(std::string_view host, std::string_view path);
std::string DirectoryStationHead();
std::string DirectoryClosingText();

// Rewrites the station part of a page, one line at a time, by the directory
// line rules. Pure: the worker feeds it the lines it reads.
class DirectoryPageRewriter {
 public:
  // One line without its line end.
  void Line(std::string_view line);

  // The search box or a script-language line closed the page (closing text
  // appended); further lines are ignored.
  bool Closed() const { return closed_; }
  // A script is being skipped: the data must not end here.
  bool InScript() const { return inScript_; }
  // The rewritten lines so far, each followed by CR LF.
  const std::string& Text() const { return text_; }

 private:
  void Finish(std::string line);

  std::string text_;
  bool inScript_ = false;
  bool closed_ = false;
};

// One directory transfer. Each has its own connection; the main thread may
// cancel it at any time, after which it delivers nothing.
class TDownloadThread {
 public:
  TDownloadThread(std::string host, int port, std::string path);
  ~TDownloadThread();

  // Runs the transfer on a worker of its own, which keeps it alive until it
  // ends. False when no thread could be made.
  static bool Start(std::shared_ptr<TDownloadThread> transfer);

  // Worker. Leaves the page body in PageText; false when no page is to be
  // delivered (the marker never came, or the transfer was cancelled).
  bool FetchDirectoryPage();
  // Main thread, while the worker waits: shows PageText in the window.
  void ShowDirectoryPage();

  // Closes the connection so that a blocked read fails, and drops the result.
  // Any thread; idempotent.
  void Cancel();
  bool Cancelled() const { return cancelled_; }

  std::string PageText;

 private:
  static void Execute(std::shared_ptr<TDownloadThread> self);

  enum class Read { Line, Ended, Failed, Cancelled };
  Read NextLine(TcpClient& client, std::string& line);
  TcpClient& MakeClient();
  void FreeClient();

  const std::string host_;
  const int port_;
  const std::string path_;
  std::mutex clientMutex_;
  std::unique_ptr<TcpClient> Client;  // this transfer's connection only
  std::atomic<bool> cancelled_{false};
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
// Transfers whose worker has not ended yet, cancelled ones included.
int RunningDirectoryWorkers();
