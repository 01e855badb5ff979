#include "discovery/DirectoryPage.h"

#include <system_error>
#include <thread>

#include "frontend/FrontEnd.h"
#include "config/HtmlResources.h"
#include "config/Lang.h"
#include "net/TcpClient.h"
#include "text/TextUtil.h"
#include "config/Version.h"

ShoutCastForm::TDownloader DirectoryDownload;

namespace {

std::string serverHost = kDirectoryHost;
int serverPort = kDirectoryPort;
DirectoryWindow* window = nullptr;
std::atomic<int> runningWorkers{0};

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kGoButton = R"(value="Go!")";
constexpr std::string_view kGoButtonClick =
    R"(value="Go!" onClick="window.location = 'index.phtml?s=' + s.value;")";
constexpr std::string_view kColumnSelectImage = R"(<img valign=bottom src="/images/columnselect.gif">)";
constexpr std::string_view kTuneInImage =
    R"(<img src="/images/tunein.gif" border="0" width="49" height="15">)";
constexpr std::string_view kSearchFocus =
    R"(onFocus="if (this.value == 'Station, Genre') {this.value='';}; return true;")";
constexpr std::string_view kSearchFocusStyled =
    R"(style="background: #597997;" onFocus="if (this.value == 'Station, Genre') {this.value='';}; return true;")";
constexpr std::string_view kGenreSelect =
    R"(<select style="font-size:8pt" name="sgenre" onChange="top.location.href='/directory/index.phtml?sgenre=' + this.options[selectedIndex].value;">)";
constexpr std::string_view kGenreStyle = R"(<select style="font-size:8pt")";
constexpr std::string_view kGenreStyleColoured = R"(<select style="font-size:8pt; background: #597997;")";
constexpr std::string_view kCredit = "Airwavebottler developers";

}  // namespace

std::string DirectoryHost() { return serverHost; }
int DirectoryPort() { return serverPort; }

void SetDirectoryServerForTesting(std::string host, int port) {
  serverHost = std::move(host);
  serverPort = port;
}

void ResetDirectoryServer() { SetDirectoryServerForTesting(kDirectoryHost, kDirectoryPort); }

void SetDirectoryWindow(DirectoryWindow* directoryWindow) { window = directoryWindow; }
DirectoryWindow* TheDirectoryWindow() { return window; }

std::string FillTemplate(std::string_view name, std::string_view placeholder,
                         std::string_view content) {
  return ReplaceAll(ReadHTMLResource(name), placeholder, content);
}

std::string DirectoryAdvertisingHeader() {
  return std::string("<!-- Station directory of http://") + kDirectoryHost +
         "/, fetched and rewritten by Airwavebottler -->\r\n" +
         "<center><iframe src=\"" + kHomePage +
         "advertising.html\" width=\"728\" height=\"90\" name=\"advframe\" "
         "frameborder=\"0\"></iframe></center>\r\n";
}

std::string DirectoryRequest(std::string_view host, std::string_view path) {
  std::string request;
  request += "GET /";
  request += path;
  request += " HTTP/1.0\r\nHost: ";
  request += host;
  request += "\r\nReferer: ";
  request += host;
  request += "\r\nUser-Agent: Airwavebottler version.dll - ";
  request += kCredit;
  request += " - ";
  request += kHomePage;
  request += "\r\n\r\n";
  // The request goes out with one more line end after it.
  request += kCrLf;
  return request;
}

std::string DirectoryStationHead() {
  return "<table cellpadding=\"5\" cellspacing=\"5\" border=\"0\" align=\"center\">\r\n"
         "<tr>\r\n"
         "<td valign=top> \r\n"
         "<!-- db ok -->\r\n"
         "<table border=\"1\" cellspacing=\"0\" width=\"100%\" class=\"highlighttable\" "
         "align=\"center\"><tr><td class=\"highlighttable\">\r\n"
         "<table border=\"0\" width=\"100%\"><form>\r\n"
         "<tr><td style=\"font-size:.8em;\"><a href=\"/directory/\">Most Popular Stations</a>\r\n";
}

std::string DirectoryClosingText() {
  return std::string("</td></tr></table>") + "<center><a href=\"" + kHomePage +
         "\" target=\"_blank\">Airwavebottler by the " + std::string(kCredit) +
         "</a> | <a href=\"http://" + kDirectoryHost +
         "/\" target=\"_blank\">SHOUTcast Radio Directory</a></center>";
}

void DirectoryPageRewriter::Line(std::string_view raw) {
  if (closed_) return;
  if (inScript_) {
    // The lines of a script are dropped; the script as a whole leaves one
    // empty line behind.
    if (Trim(raw) == "</script>") {
      inScript_ = false;
      Finish(std::string());
    }
    return;
  }
  std::string line = ReplaceAll(raw, "submit", "button");
  line = ReplaceAll(line, kGoButton, kGoButtonClick);
  if (StartsWith(Trim(line), "<script")) {
    if (!Contains(line, "</script>")) {
      inScript_ = true;
      return;
    }
    line.clear();
  }
  Finish(std::move(line));
}

void DirectoryPageRewriter::Finish(std::string line) {
  line = ReplaceAll(line, kColumnSelectImage, "");
  line = ReplaceAll(line, kTuneInImage, "Tune In!");
  line = ReplaceAll(line, kSearchFocus, kSearchFocusStyled);
  if (Contains(line, kGenreSelect)) line = ReplaceAll(line, kGenreStyle, kGenreStyleColoured);
  line = ReplaceAll(line, "#001E5A", "#7A9CBC");
  line = ReplaceAll(line, "#001E32", "#5B7FA1");
  std::string lower = LowerCase(line);
  if (Contains(lower, "class=\"searchbox\"") || Contains(lower, "<script language=")) {
    text_ += DirectoryClosingText();
    closed_ = true;
    return;
  }
  text_ += line;
  text_ += kCrLf;
}

TDownloadThread::TDownloadThread(std::string host, int port, std::string path)
    : host_(std::move(host)), port_(port), path_(std::move(path)) {}

TDownloadThread::~TDownloadThread() = default;

TcpClient& TDownloadThread::MakeClient() {
  std::lock_guard lock(clientMutex_);
  Client = std::make_unique<TcpClient>(host_, port_);
  Client->SetConnectTimeout(kDirectoryConnectTimeoutMs);
  Client->SetReadTimeout(kDirectoryReadTimeoutMs);
  // A cancel that came before the connection existed still counts.
  if (cancelled_) Client->Close();
  return *Client;
}

void TDownloadThread::FreeClient() {
  std::unique_ptr<TcpClient> client;
  {
    std::lock_guard lock(clientMutex_);
    client.swap(Client);
  }
}

void TDownloadThread::Cancel() {
  cancelled_ = true;
  std::lock_guard lock(clientMutex_);
  if (Client) Client->Close();
}

TDownloadThread::Read TDownloadThread::NextLine(TcpClient& client, std::string& line) {
  try {
    // A line that does not come in time reads as an empty line.
    line = client.ReadLine();
    return Read::Line;
  } catch (const TcpError&) {
    if (cancelled_) return Read::Cancelled;
    // A reset or an overlong line leaves the connection open; an orderly
    // close by the server does not, and what it sent last is still read.
    if (client.Connected()) return Read::Failed;
    line = client.TakeBuffered();
    return Read::Ended;
  }
}

bool TDownloadThread::FetchDirectoryPage() {
  PageText = DirectoryAdvertisingHeader();
  TcpClient& client = MakeClient();
  try {
    client.Connect();
  } catch (const TcpError&) {
    if (cancelled_) return false;
    PageText = Lang.BrowserConnectionFailed.Get();
    return true;
  }

  std::string line;
  Read read = Read::Line;
  try {
    client.Write(DirectoryRequest(host_, path_));
  } catch (const TcpError&) {
    read = cancelled_ ? Read::Cancelled : Read::Failed;
  }
  if (read == Read::Line) read = NextLine(client, line);
  if (read == Read::Cancelled) return false;
  if (read == Read::Failed) line.clear();
  if (line != "HTTP/1.1 200 OK") {
    // The status line comes from the network and is shown as HTML.
    PageText = HtmlEscape(line + " - " + path_);
    client.Close();
    return true;
  }
  if (read == Read::Ended) return false;

  // Everything before the station part is dropped.
  while (true) {
    read = NextLine(client, line);
    if (read == Read::Line && Contains(line, kStationsMarker)) break;
    if (read == Read::Ended && Contains(line, kStationsMarker)) break;
    if (read != Read::Line) return false;
  }
  PageText += DirectoryStationHead();

  DirectoryPageRewriter rewriter;
  while (read == Read::Line) {
    read = NextLine(client, line);
    if (read == Read::Cancelled) return false;
    if (read == Read::Failed) break;
    if (read == Read::Line || !line.empty()) rewriter.Line(line);
    if (rewriter.Closed()) {
      // The connection stays open until ShowDirectoryPage frees the client.
      PageText += rewriter.Text();
      return true;
    }
  }
  client.Close();
  if (read == Read::Failed || rewriter.InScript()) {
    PageText.clear();
  } else {
    PageText += rewriter.Text();
  }
  return !cancelled_;
}

void TDownloadThread::ShowDirectoryPage() {
  FreeClient();
  // A transfer cancelled by the time-out or by a newer transfer leaves the
  // window as it is.
  if (!cancelled_) {
    if (DirectoryDownload.Thread.get() == this) DirectoryDownload.Thread.reset();
    std::string page = FillTemplate("htmlbody", "%DATA%", PageText);
    if (window) window->LoadHTML(page);
  }
  PageText.clear();
  if (!cancelled_ && window) window->StopTimeOutTimer();
}

void TDownloadThread::Execute(std::shared_ptr<TDownloadThread> self) {
  if (self->FetchDirectoryPage() && !self->Cancelled())
    TheFrontEnd().Invoke([&self] { self->ShowDirectoryPage(); });
  self->FreeClient();
  self.reset();
  --runningWorkers;
}

bool TDownloadThread::Start(std::shared_ptr<TDownloadThread> transfer) {
  ++runningWorkers;
  try {
    std::thread(&TDownloadThread::Execute, std::move(transfer)).detach();
  } catch (const std::system_error&) {
    --runningWorkers;
    return false;
  }
  return true;
}

void StartDirectoryTransfer() {
  CancelDirectoryTransfer();
  DirectoryDownload.Host = DirectoryHost();
  auto transfer =
      std::make_shared<TDownloadThread>(DirectoryDownload.Host, DirectoryPort(), DirectoryDownload.Path);
  if (TDownloadThread::Start(transfer)) DirectoryDownload.Thread = std::move(transfer);
}

void CancelDirectoryTransfer() {
  if (DirectoryDownload.Thread) DirectoryDownload.Thread->Cancel();
  DirectoryDownload.Thread.reset();
}

int RunningDirectoryWorkers() { return runningWorkers; }
