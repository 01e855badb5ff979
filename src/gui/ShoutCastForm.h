#pragma once
// The station directory window. It exists from start-up, hidden, with its
// timers armed; its browser is made only when the window is first shown,
// from a module loaded at that moment. A page that comes before that waits
// and is shown then.

#include <QTimer>
#include <memory>
#include <string>

#include "CompanionWindow.h"
#include "DirectoryBrowser.h"
#include "discovery/DirectoryWindow.h"

class TShoutCastFRM : public CompanionWindow, public DirectoryWindow, public DirectoryBrowserHost {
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
  // Switches the automatic refresh on with Settings.BrowserRefresh when it is
  // above 0; 0 leaves it as it is. Run when the settings are applied.
  void ApplyAutoRefresh();

  // The core's window.
  void LoadHTML(const std::string& html) override;
  void StartTimeOutTimer(int ms) override;
  void StopTimeOutTimer() override;
  void StartAutoRefresh(int ms) override;

  // The browser's host.
  bool BeforeNavigate(const QString& address, const QString& frame) override;
  void OpenOutside(const QUrl& url) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateBrowser();
  void LayOut();

  std::unique_ptr<DirectoryBrowser> browser_;
  QLabel* unavailable_ = nullptr;
  std::string page_;
  bool browserTried_ = false;
};

// Loads the browser module and makes a browser with it; none when it cannot
// be loaded. Sets the browser's sandbox switch when the program runs as root,
// and only then.
std::unique_ptr<DirectoryBrowser> LoadDirectoryBrowser(QWidget* parent, DirectoryBrowserHost* host);
