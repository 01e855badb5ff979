#include "ShoutCastForm.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QLibrary>

#include "Desktop.h"
#include "Look.h"
#include "Program.h"
#include "config/Lang.h"
#include "config/ProgramFolder.h"
#include "discovery/DirectoryNavigation.h"
#include "discovery/DirectoryTransfer.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

constexpr int kClientWidth = 825;
constexpr int kClientHeight = 389;

}  // namespace

std::unique_ptr<DirectoryBrowser> LoadDirectoryBrowser(QWidget* parent, DirectoryBrowserHost* host) {
  // The browser's sandbox refuses to run as root; the switch is set for root
  // alone, and only now that the browser starts.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QStringList candidates;
  if (qEnvironmentVariableIsSet("AIRWAVEBOTTLER_BROWSER_MODULE"))
    candidates << qEnvironmentVariable("AIRWAVEBOTTLER_BROWSER_MODULE");
  // Beside the program in a built tree, else where the install put it
  // relative to the program, under whichever prefix that was.
  const QString programFolder = QCoreApplication::applicationDirPath();
  candidates << programFolder + "/" + kDirectoryBrowserModule + ".so";
  candidates << QString::fromStdString(InstalledModulesFolder(programFolder.toStdString())) + "/" +
                    kDirectoryBrowserModule + ".so";
  for (const QString& path : candidates) {
    if (!QFileInfo::exists(path)) continue;
    QLibrary module(path);
    auto create = reinterpret_cast<CreateDirectoryBrowserFunction>(module.resolve(kCreateDirectoryBrowserSymbol));
    // The module stays loaded for as long as the program runs.
    if (create) return std::unique_ptr<DirectoryBrowser>(create(parent, host));
  }
  return nullptr;
}

TShoutCastFRM::TShoutCastFRM() : SkinnedWindow("Airwavebottler - ShoutCast Directory") {
  setObjectName("TShoutCastFRM");
  ShoutCastFRM = this;
  setMinimumSize(kClientWidth, kClientHeight);
  resize(kClientWidth, kClientHeight);

  Label5 = new DragStrip("Label5", this);
  CloseBtn = new FlatButton("CloseBtn", FlatButton::Kind::Close, this);
  CloseBtn->setAccessibleName("Close");
  DownloadBtn = new FlatButton("DownloadBtn", FlatButton::Kind::Normal, this);
  connect(CloseBtn, &QPushButton::clicked, this, &TShoutCastFRM::CloseBtnClick);
  connect(DownloadBtn, &QPushButton::clicked, this, &TShoutCastFRM::DownloadBtClick);

  TimeOutTimer = new QTimer(this);
  TimeOutTimer->setObjectName("TimeOutTimer");
  TimeOutTimer->setSingleShot(true);
  TimeOutTimer->setInterval(15000);
  connect(TimeOutTimer, &QTimer::timeout, this, &TShoutCastFRM::TimeOutTimerTimer);
  AutoRefresh = new QTimer(this);
  AutoRefresh->setObjectName("AutoRefresh");
  connect(AutoRefresh, &QTimer::timeout, this, &TShoutCastFRM::AutoRefreshTimer);

  WindowSnapper::Instance().Add(this);
  LayOut();
  FormCreate();
}

TShoutCastFRM::~TShoutCastFRM() {
  if (TheDirectoryWindow() == this) SetDirectoryWindow(nullptr);
  CancelDirectoryTransfer();
  if (ShoutCastFRM == this) ShoutCastFRM = nullptr;
}

void TShoutCastFRM::FormCreate() {
  SetDirectoryWindow(this);
  CloseBtn->setToolTip(Text(Lang.WindowCloseHint.Get()));
  DownloadBtn->setText(Text(Lang.Refresh.Get()));
  if (DownloadBtn->text().isEmpty()) DownloadBtn->setAccessibleName("Refresh");
  // Arms the refresh, forgets the page and shows the welcome page.
  DirectoryWindowCreated();
}

void TShoutCastFRM::LayOut() {
  const int w = width();
  const int h = height();
  Label5->setGeometry(0, 0, w - 24, look::kStripHeight);
  CloseBtn->setGeometry(w - 21, 2, 17, 16);
  DownloadBtn->setGeometry(6, h - 24, 70, 20);
  const QRect content(4, look::kStripHeight + 4, w - 8, h - look::kStripHeight - 32);
  if (browser_) browser_->View()->setGeometry(content);
  if (unavailable_) unavailable_->setGeometry(content);
}

void TShoutCastFRM::resizeEvent(QResizeEvent* event) {
  SkinnedWindow::resizeEvent(event);
  LayOut();
}

void TShoutCastFRM::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  if (browserTried_) return;
  // The first showing: centred on the desktop, and the browser made.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  CreateBrowser();
}

void TShoutCastFRM::CreateBrowser() {
  browserTried_ = true;
  browser_ = LoadDirectoryBrowser(this, this);
  if (!browser_) {
    unavailable_ = new QLabel("The directory cannot be shown: its browser module is missing.", this);
    unavailable_->setObjectName("BrowserUnavailable");
    unavailable_->setAlignment(Qt::AlignCenter);
    unavailable_->show();
    LayOut();
    return;
  }
  browser_->View()->show();
  browser_->View()->setAccessibleName("Station directory");
  LayOut();
  // The page that came while there was no browser.
  if (!page_.empty()) WB_LoadHTML(page_);
}

void TShoutCastFRM::WB_LoadHTML(const std::string& html) {
  page_ = html;
  if (browser_) browser_->LoadHtml(Text(html), QUrl(Text(std::string(kDirectoryPageBase))));
}

void TShoutCastFRM::LoadHTML(const std::string& html) { WB_LoadHTML(html); }

void TShoutCastFRM::StartTimeOutTimer(int ms) {
  TimeOutTimer->setInterval(ms);
  TimeOutTimer->start();
}

void TShoutCastFRM::StopTimeOutTimer() { TimeOutTimer->stop(); }

void TShoutCastFRM::StartAutoRefresh(int ms) {
  AutoRefresh->setInterval(ms);
  AutoRefresh->start();
}

void TShoutCastFRM::DownloadBtClick() { DirectoryRefresh(); }

void TShoutCastFRM::AutoRefreshTimer() { DirectoryRefresh(); }

void TShoutCastFRM::TimeOutTimerTimer() { DirectoryTimeOut(); }

void TShoutCastFRM::CloseBtnClick() {
  hide();
  BrowserShown = false;
  DirectoryWindowClosed();
}

bool TShoutCastFRM::BeforeNavigate(const QString& address, const QString& frame) {
  return DirectoryBeforeNavigate(RuleAddress(address.toStdString()), frame.toStdString());
}

void TShoutCastFRM::OpenOutside(const QUrl& url) {
  // Only web pages leave the program.
  if (url.scheme() == "http" || url.scheme() == "https") TheDesktop().OpenUrl(url);
}
