#pragma once
// The directory window's browser, as the window sees it. The browser engine
// (Qt WebEngine) lives in a module of its own that is loaded only when the
// window is first shown, so that a program that never opens the directory
// never maps it. The module and the program meet only through these two
// interfaces, which carry no code of either side.

#include <QString>
#include <QUrl>

class QWidget;

// What the browser asks of the window.
class DirectoryBrowserHost {
 public:
  virtual ~DirectoryBrowserHost() = default;
  // Before a navigation, in the form the rules read (see RuleAddress): true
  // cancels it. `frame` names the frame or window it is aimed at; empty for
  // the page itself.
  virtual bool BeforeNavigate(const QString& address, const QString& frame) = 0;
  // A navigation that the rules let through to a frame or window of its own
  // opens in the user's browser.
  virtual void OpenOutside(const QUrl& url) = 0;
  // The user pressed a mouse button or a key in the browser: what the page
  // then asks for may be the user's wish.
  virtual void UserActed() = 0;
};

class DirectoryBrowser {
 public:
  virtual ~DirectoryBrowser() = default;
  // The browser's view, a child of the parent it was made with.
  virtual QWidget* View() = 0;
  // Shows a page; its relative links resolve under `base`.
  virtual void LoadHtml(const QString& html, const QUrl& base) = 0;
};

// The module's one entry point.
extern "C" {
using CreateDirectoryBrowserFunction = DirectoryBrowser* (*)(QWidget* parent, DirectoryBrowserHost* host);
}
inline constexpr const char* kCreateDirectoryBrowserSymbol = "CreateDirectoryBrowser";
inline constexpr const char* kDirectoryBrowserModule = "airwavebottler-browser";
