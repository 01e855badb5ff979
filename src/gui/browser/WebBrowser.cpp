// The directory browser over Qt WebEngine. Each page is loaded with the
// page base as its address, which the browser never fetches: its own load
// arrives as a data: address and is let through, every other navigation goes
// to the window's rules first.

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
#include <memory>

#include "BrowserInputFilter.h"
#include "DirectoryBrowser.h"

// Qt's own setter of the context that all of its contexts share (exported by
// Qt GUI; the application object calls it at start-up when asked to share).
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// Qt WebEngine refuses pages above 2 MB as HTML text (it makes a data: address of them).
constexpr qsizetype kHtmlTextLimit = 2 * 1024 * 1024 - 4096;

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

  // The file of a page too large to load as text.
  QUrl pageFile;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    // The page's own load, as HTML text or from its file.
    if (isMainFrame && (url.scheme() == "data" || (!pageFile.isEmpty() && url == pageFile))) return true;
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

 private:
  DirectoryBrowserHost* host_;
};

class WebBrowser : public DirectoryBrowser {
 public:
  WebBrowser(QWidget* parent, DirectoryBrowserHost* host) {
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
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() < kHtmlTextLimit) {
      page_->pageFile.clear();
      page_->setHtml(html, base);
      return;
    }
    // A larger page goes through a file, with the base given in the page.
    file_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/airwavebottler-directory-XXXXXX.html");
    if (!file_->open()) return;
    file_->write("<base href=\"" + base.toEncoded() + "\">\r\n");
    file_->write(bytes);
    file_->flush();
    page_->pageFile = QUrl::fromLocalFile(file_->fileName());
    page_->load(page_->pageFile);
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
