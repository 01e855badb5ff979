// The directory browser over Qt WebEngine. Each page, whatever its size, is
// loaded from a file of its own that names the page base as its base, which
// the browser never fetches: that one load is let through, every other
// navigation goes to the window's rules first. Pages come from the network:
// their script dialogs are answered without showing anything, and they open
// no windows of their own.

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "BrowserInputFilter.h"
#include "DirectoryBrowser.h"

// Qt's own setter of the context that all of its contexts share (exported by
// Qt GUI; the application object calls it at start-up when asked to share).
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The files that pages are loaded from.
QString PageFilePattern() { return QDir::tempPath() + "/airwavebottler-directory-XXXXXX.html"; }

bool IsPageFile(const QUrl& url) {
  return url.isLocalFile() && url.toLocalFile().startsWith(QDir::tempPath() + "/airwavebottler-directory-");
}

// A page for a link aimed at a new window ("_blank"): it learns the address
// and is dropped without loading anything.
class NewWindowPage : public QWebEnginePage {
 public:
  NewWindowPage(QWebEngineProfile* profile, DirectoryBrowserHost* host, QObject* parent)
      : QWebEnginePage(profile, parent), host_(host) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (!handled_) {
      handled_ = true;
      if (!host_->BeforeNavigate(url.toString(QUrl::FullyEncoded), "_blank")) host_->OpenOutside(url);
      deleteLater();
    }
    return false;
  }

 private:
  DirectoryBrowserHost* host_;
  bool handled_ = false;
};

class Page : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, DirectoryBrowserHost* host, QObject* parent)
      : QWebEnginePage(profile, parent), host_(host) {}

  // Loads a page's file. Only the program's own loads of its page files are
  // let through: a page cannot reload itself or go back to an earlier one.
  void LoadFile(const QUrl& file) {
    pending_.push_back(file);
    load(file);
  }
  // Loads a page given as text, where no file can be written for it.
  void LoadText(const QString& html, const QUrl& base) {
    textPending_ = true;
    setHtml(html, base);
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    // The load of a page given as text arrives as a data: address.
    if (isMainFrame && url.scheme() == "data" && std::exchange(textPending_, false)) return true;
    if (isMainFrame && IsPageFile(url)) {
      const auto at = std::find(pending_.begin(), pending_.end(), url);
      if (at == pending_.end()) return false;
      // Loads made before it were overtaken by it.
      pending_.erase(pending_.begin(), at + 1);
      return true;
    }
    const QString address = url.toString(QUrl::FullyEncoded);
    if (isMainFrame) return !host_->BeforeNavigate(address, QString());
    // A frame of the page loads its own content; a link the user follows
    // into a frame opens outside the program, if the rules let it go at all.
    if (host_->BeforeNavigate(address, "frame")) return false;
    if (type == NavigationTypeLinkClicked) {
      host_->OpenOutside(url);
      return false;
    }
    return true;
  }

  QWebEnginePage* createWindow(WebWindowType) override { return new NewWindowPage(profile(), host_, this); }

  // No dialog of the page ever shows or waits: an alert() in a loop would
  // keep the program in the dialog's loop. A confirmation is given, so that a
  // page that asks before it is left cannot keep the next one out.
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return true; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
  QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }

 private:
  DirectoryBrowserHost* host_;
  std::vector<QUrl> pending_;  // the loads asked for and not yet begun, oldest first
  bool textPending_ = false;
};

class WebBrowser : public DirectoryBrowser {
 public:
  WebBrowser(QWidget* parent, DirectoryBrowserHost* host) : filter_([host] { host->UserActed(); }) {
    // An off-the-record profile: no cookies or cache of the directory on disk.
    profile_ = new QWebEngineProfile();
    view_ = new QWebEngineView(parent);
    view_->setObjectName("WebBrowser1");
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    page_ = new Page(profile_, host, nullptr);
    QWebEngineSettings* settings = page_->settings();
    // Pages from the network must not reach local files.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // A script opens a window only for a click of the user's.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    view_->setPage(page_);
    view_->installEventFilter(&filter_);
    // The view's rendering widget takes the input; it exists once the page does.
    QObject::connect(page_, &QWebEnginePage::loadStarted, view_, [this] { WatchInput(); });
    WatchInput();
  }

  // The view goes first, then its page, then the page's profile.
  ~WebBrowser() override {
    delete view_;
    delete page_;
    delete profile_;
  }

  QWidget* View() override { return view_; }

  void LoadHtml(const QString& html, const QUrl& base) override {
    // Not as HTML text: Qt WebEngine makes a percent-encoded data: address
    // of it, which fails above 2 MB, so that some pages of 1.3 MB already
    // never show. The file says its encoding (the byte order mark) and the
    // base of its links.
    auto file = std::make_unique<QTemporaryFile>(PageFilePattern());
    if (!file->open() || file->write("\xEF\xBB\xBF<base href=\"" + base.toEncoded() + "\">\r\n") < 0 ||
        file->write(html.toUtf8()) < 0 || !file->flush()) {
      // No room for the file: as text, which shows all but the largest pages.
      page_->LoadText(html, base);
      return;
    }
    file_ = std::move(file);
    page_->LoadFile(QUrl::fromLocalFile(file_->fileName()));
  }

 private:
  void WatchInput() {
    if (QWidget* proxy = view_->focusProxy(); proxy && proxy != watched_) {
      proxy->installEventFilter(&filter_);
      proxy->setContextMenuPolicy(Qt::NoContextMenu);
      watched_ = proxy;
    }
  }

  QWebEngineProfile* profile_;
  QWebEngineView* view_;
  Page* page_;
  BrowserInputFilter filter_;
  QWidget* watched_ = nullptr;
  std::unique_ptr<QTemporaryFile> file_;
};

}  // namespace

extern "C" Q_DECL_EXPORT DirectoryBrowser* CreateDirectoryBrowser(QWidget* parent, DirectoryBrowserHost* host) {
  // The program starts without OpenGL, which would cost the idle program some
  // 50 MB; the browser, loaded late, makes the shared context it needs now.
  if (!QOpenGLContext::globalShareContext()) {
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (context->create()) qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  }
  return new WebBrowser(parent, host);
}
