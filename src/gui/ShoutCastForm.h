#pragma once
// The station directory window. It exists from start-up, hidden, with its
// timers armed; its browser is made only when the window is first shown,
// from a module loaded at that moment. A page that comes before that waits
// and is shown then. Its pages come from the directory it owns; a tune-in
// link goes out through TunedIn, for the main window's address box.

#include <QTimer>
#include <memory>
#include <string>

#include "CompanionWindow.h"
#include "DirectoryBrowser.h"
#include "discovery/DirectoryTransfer.h"

class TShoutCastFRM : public CompanionWindow, public DirectoryBrowserHost {
  Q_OBJECT
 public:
  TShoutCastFRM();
  ~TShoutCastFRM() override;

  // The controls; the title strip has the design's "Label5" as its object name.
  DragStrip* TitleStrip;
  FlatButton* CloseBtn;
  FlatButton* DownloadBtn;
  QTimer* TimeOutTimer;
  QTimer* AutoRefresh;

  // The browser ("WebBrowser1"), once the window has been shown; none before
  // (or when its module could not be loaded: the window then says so).
  DirectoryBrowser* Browser() const { return browser_.get(); }
  // The page shown now, or waiting to be shown.
  const std::string& CurrentPage() const { return page_; }

  void FormCreate();
  void DownloadBtClick();
  void CloseBtnClick();
  void TimeOutTimerTimer();
  void AutoRefreshTimer();
  void WB_LoadHTML(const std::string& html);
  // Arms the time-out, shows the progress page and fetches the directory
  // page `path` (empty: the front page).
  void StartDownload(const std::string& path);
  // Switches the automatic refresh on with Settings.BrowserRefresh when it is
  // above 0; 0 leaves it as it is. Run when the settings are applied.
  void ApplyAutoRefresh();

  // The browser's host.
  bool BeforeNavigate(const QString& address, const QString& frame) override;
  void OpenOutside(const QUrl& url) override;

 signals:
  // A tune-in link was followed: its address is for the address box.
  void TunedIn(const std::string& address);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateBrowser();
  void LayOut();
  // A transfer's page has come: shown, and the time-out stopped.
  void ShowDirectoryPage(const std::string& page);

  std::unique_ptr<DirectoryBrowser> browser_;
  QLabel* unavailable_ = nullptr;
  std::string page_;
  bool browserTried_ = false;
  StationDirectory directory_{[this](const std::string& page) { ShowDirectoryPage(page); }};
};

// Loads the browser module and makes a browser with it; none when it cannot
// be loaded. Sets the browser's sandbox switch when the program runs as root,
// and only then.
std::unique_ptr<DirectoryBrowser> LoadDirectoryBrowser(QWidget* parent, DirectoryBrowserHost* host);
