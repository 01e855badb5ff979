#include "ShoutCastForm.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QLibrary>

#include "Desktop.h"
#include "Look.h"
#include "config/Lang.h"
#include "config/ProgramFolder.h"
#include "config/Settings.h"
#include "discovery/DirectoryNavigation.h"
#include "discovery/DirectoryTemplates.h"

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

TShoutCastFRM::TShoutCastFRM() : CompanionWindow("Airwavebottler - ShoutCast Directory") {
  setObjectName("TShoutCastFRM");
  setMinimumSize(kClientWidth, kClientHeight);
  resize(kClientWidth, kClientHeight);

  TitleStrip = new DragStrip("Label5", this);
  CloseBtn = new FlatButton("CloseBtn", FlatButton::Kind::Close, this);
  CloseBtn->setAccessibleName("Close");
  DownloadBtn = new FlatButton("DownloadBtn", FlatButton::Kind::Normal, this);
  connect(CloseBtn, &QPushButton::clicked, this, &TShoutCastFRM::CloseBtnClick);
  connect(DownloadBtn, &QPushButton::clicked, this, &TShoutCastFRM::DownloadBtClick);

  TimeOutTimer = new QTimer(this);
  TimeOutTimer->setObjectName("TimeOutTimer");
  TimeOutTimer->setSingleShot(true);
  TimeOutTimer->setInterval(kDirectoryTimeOutMs);
  connect(TimeOutTimer, &QTimer::timeout, this, &TShoutCastFRM::TimeOutTimerTimer);
  AutoRefresh = new QTimer(this);
  AutoRefresh->setObjectName("AutoRefresh");
  connect(AutoRefresh, &QTimer::timeout, this, &TShoutCastFRM::AutoRefreshTimer);

  LayOut();
  FormCreate();
}

TShoutCastFRM::~TShoutCastFRM() = default;

void TShoutCastFRM::FormCreate() {
  CloseBtn->setToolTip(Text(Lang.WindowCloseHint.Get()));
  DownloadBtn->setText(Text(Lang.Refresh.Get()));
  if (DownloadBtn->text().isEmpty()) DownloadBtn->setAccessibleName("Refresh");
  ApplyAutoRefresh();
  WB_LoadHTML(DirectoryWelcomePage());
}

void TShoutCastFRM::LayOut() {
  const int w = width();
  const int h = height();
  TitleStrip->setGeometry(0, 0, w - 24, look::kStripHeight);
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

void TShoutCastFRM::StartDownload(const std::string& path) {
  TimeOutTimer->start(kDirectoryTimeOutMs);
  WB_LoadHTML(DirectoryProgressPage());
  directory_.Fetch(path);
}

void TShoutCastFRM::ShowDirectoryPage(const std::string& page) {
  WB_LoadHTML(page);
  TimeOutTimer->stop();
}

void TShoutCastFRM::ApplyAutoRefresh() {
  const int32_t period = Settings.BrowserRefresh;
  if (period <= 0) return;
  AutoRefresh->setInterval(period);
  AutoRefresh->start();
}

void TShoutCastFRM::DownloadBtClick() { StartDownload(""); }

void TShoutCastFRM::AutoRefreshTimer() { StartDownload(""); }

void TShoutCastFRM::TimeOutTimerTimer() {
  directory_.Cancel();
  TimeOutTimer->stop();
  WB_LoadHTML(DirectoryTimeOutPage());
}

void TShoutCastFRM::CloseBtnClick() {
  Close();
  WB_LoadHTML(DirectoryWelcomePage());
}

bool TShoutCastFRM::BeforeNavigate(const QString& address, const QString& frame) {
  const NavigationDecision decision = DecideNavigation(RuleAddress(address.toStdString()), frame.toStdString());
  switch (decision.action) {
    case NavigationDecision::Action::Proceed:
      return false;
    case NavigationDecision::Action::TuneIn:
      emit TunedIn(decision.Text);
      return true;
    case NavigationDecision::Action::Fetch:
      StartDownload(decision.Text);
      return true;
    case NavigationDecision::Action::Block:
      return true;
  }
  return true;
}

void TShoutCastFRM::OpenOutside(const QUrl& url) {
  // Only web pages leave the program.
  if (url.scheme() == "http" || url.scheme() == "https") TheDesktop().OpenUrl(url);
}
