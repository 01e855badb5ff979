// The directory window with its real browser (Qt WebEngine on the offscreen
// platform) against the local directory server of the tests: what each kind
// of link does, the refresh, the time-out, and the browser made only on the
// first showing.

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>

#include "BrowserInputFilter.h"
#include <QElapsedTimer>
#include <QScopeGuard>
#include <functional>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "DirectoryServer.h"
#include "GuiFixture.h"
#include "discovery/DirectoryNavigation.h"
#include "actions/RecorderActions.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "discovery/DirectoryServer.h"
#include "discovery/DirectoryTemplates.h"

namespace {

QWebEngineView* View(TShoutCastFRM& window) { return window.findChild<QWebEngineView*>("WebBrowser1"); }

// The answer that the page hands to a callback, waited for (at most 5 s).
template <typename T, typename Ask>
T Answer(Ask ask) {
  T answer{};
  bool done = false;
  ask([&](const T& result) {
    answer = result;
    done = true;
  });
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return answer;
}

// The text of the page the browser shows now.
QString PageText(TShoutCastFRM& window) {
  return Answer<QString>([&](const auto& done) { View(window)->page()->toPlainText(done); });
}

void RunScript(TShoutCastFRM& window, const QString& script) { View(window)->page()->runJavaScript(script); }

// What a script gives back.
QVariant ScriptResult(TShoutCastFRM& window, const QString& script) {
  return Answer<QVariant>([&](const auto& done) { View(window)->page()->runJavaScript(script, done); });
}

// Where an element of the page is, in the browser's widget: scrolled into view first.
QPoint ElementCenter(TShoutCastFRM& window, const QString& selector) {
  QString quoted = selector;
  quoted.replace("\\", "\\\\").replace("'", "\\'");
  const QVariantList center =
      ScriptResult(window, "(function() { const e = document.querySelector('" + quoted + "'); if (!e) return [];"
                           " e.scrollIntoView({block: 'center'}); const r = e.getBoundingClientRect();"
                           " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
          .toList();
  if (center.size() != 2) qFatal("no element %s", qPrintable(selector));
  return QPoint(qRound(center[0].toDouble()), qRound(center[1].toDouble()));
}

// A click of the user's on an element of the page, as the mouse makes it.
void ClickElement(TShoutCastFRM& window, const QString& selector) {
  QTest::mouseClick(View(window)->focusProxy(), Qt::LeftButton, {}, ElementCenter(window, selector));
}

// The request lines the directory server received, in order.
QStringList RequestLines(DirectoryServer& server) {
  QStringList lines;
  for (const std::string& request : server.Http().Requests())
    lines << QString::fromStdString(request.substr(0, request.find("\r\n")));
  return lines;
}

}  // namespace

class DirectoryWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void WelcomePageOnFirstShowingAndNothingFetched();
  void ClosedByItsButtonOrTakenAlongToTheTray();
  void LinksOfTheFrontPage();
  void RefreshAlwaysBringsTheFrontPage();
  void TimeOutPageStaysWhenTheStalledTransferEndsLater();
  void AutomaticRefreshOnlyWithAPeriod();
  void APageFetchedBeforeTheFirstShowingWaitsForIt();
  void TheBrowsersInputFilterDropsOnlyItsKeysAndTheRightButton();
  void APageOfAnySizeShowsAndItsLinksWork();
  void AHostilePageOpensNothingAndShowsNoDialog();
  void APageThatNavigatesItselfComesToRest();

 private:
  // Opens the window from the main window, as the user does.
  TShoutCastFRM& Open();
  // Fetches the front page and waits until it is shown.
  void ShowFrontPage(TShoutCastFRM& window);

  std::unique_ptr<DirectoryServer> server_;
  std::unique_ptr<ProgramFixture> program_;
};

void DirectoryWindowTest::init() {
  server_ = std::make_unique<DirectoryServer>();
  SetDirectoryServerForTesting("127.0.0.1", server_->Port());
  program_ = std::make_unique<ProgramFixture>();
}

void DirectoryWindowTest::cleanup() {
  program_.reset();
  ResetDirectoryServer();
  server_.reset();
}

TShoutCastFRM& DirectoryWindowTest::Open() {
  TMainFRM& main = program_->Main();
  QTest::mouseClick(main.ShoutcastBtn, Qt::LeftButton);
  TShoutCastFRM& window = program_->Directory();
  if (!window.Browser()) qFatal("the directory window has no browser");
  return window;
}

void DirectoryWindowTest::ShowFrontPage(TShoutCastFRM& window) {
  // The page shown now is marked, so that its text is not taken for the new one's.
  ScriptResult(window, "if (document.body) document.body.dataset.before = 'yes'");
  QTest::mouseClick(window.DownloadBtn, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(ScriptResult(window, "!!document.body && !document.body.dataset.before &&"
                                                " document.body.innerText.indexOf('Radio One') >= 0")
                               .toBool(),
                           15000);
}

void DirectoryWindowTest::WelcomePageOnFirstShowingAndNothingFetched() {
  TShoutCastFRM* window = &program_->Directory();
  // The window exists from start-up, but its browser only once it is shown.
  QVERIFY(!window->Browser());
  QVERIFY(!View(*window));
  Open();
  QVERIFY(View(*window));
  QCOMPARE(window->CurrentPage(), DirectoryWelcomePage());
  QTRY_VERIFY_WITH_TIMEOUT(PageText(*window).contains("Welcome to the ShoutCast station directory!"), 15000);
  QVERIFY(server_->Http().Requests().empty());
}

void DirectoryWindowTest::ClosedByItsButtonOrTakenAlongToTheTray() {
  TMainFRM& main = program_->Main();
  program_->desktop.trayAvailable = true;
  main.show();
  TShoutCastFRM& window = Open();
  ShowFrontPage(window);
  const std::string frontPage = window.CurrentPage();
  auto toTheTrayAndBack = [&] {
    QTest::mouseClick(main.MinimizeBtn, Qt::LeftButton);
    QVERIFY(!main.isVisible());
    QVERIFY(!window.isVisible());
    main.TrayIcon1DblClick();
    QVERIFY(main.isVisible());
  };
  // It goes to the tray with the main window and comes back with it.
  toTheTrayAndBack();
  QVERIFY(window.isVisible());
  // The main window's button only hides it: the page stays.
  QTest::mouseClick(main.ShoutcastBtn, Qt::LeftButton);
  QVERIFY(!window.isVisible());
  QTest::mouseClick(main.ShoutcastBtn, Qt::LeftButton);
  QVERIFY(window.isVisible());
  QCOMPARE(window.CurrentPage(), frontPage);
  // Its own close button hides it with the welcome page put back, and it
  // no longer counts as open: it stays behind when the main window comes
  // back, and the main window's button opens it again. So do Escape, in
  // the window or left unhandled by the page, and the window system's close.
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"close button", [&] { QTest::mouseClick(window.CloseBtn, Qt::LeftButton); }},
      {"Escape", [&] { QTest::keyClick(&window, Qt::Key_Escape); }},
      {"Escape in the page", [&] { QTest::keyClick(View(window)->focusProxy(), Qt::Key_Escape); }},
      {"window system", [&] { window.close(); }},
  };
  for (const auto& [way, close] : ways) {
    ShowFrontPage(window);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    close();
    QTRY_VERIFY2_WITH_TIMEOUT(!window.isVisible(), way, 5000);
    QVERIFY2(!window.Opened(), way);
    QVERIFY2(window.CurrentPage() == DirectoryWelcomePage(), way);
    toTheTrayAndBack();
    QVERIFY2(!window.isVisible(), way);
    QTest::mouseClick(main.ShoutcastBtn, Qt::LeftButton);
    QVERIFY2(window.isVisible(), way);
  }
}

void DirectoryWindowTest::LinksOfTheFrontPage() {
  TShoutCastFRM& window = Open();
  ShowFrontPage(window);
  QCOMPARE(RequestLines(*server_), QStringList{"GET / HTTP/1.0"});
  // The page's coming ended the time-out.
  QVERIFY(!window.TimeOutTimer->isActive());

  // A genre link fetches the next page.
  ClickElement(window, "a[href^=\"index.phtml\"]");
  QTRY_COMPARE_WITH_TIMEOUT(RequestLines(*server_).size(), 2, 5000);
  QCOMPARE(RequestLines(*server_).last(), QString("GET /index.phtml?sgenre=Jazz&startat=25 HTTP/1.0"));
  QTRY_VERIFY_WITH_TIMEOUT(PageText(window).contains("404"), 15000);

  // The search form's button navigates to the search.
  ShowFrontPage(window);
  RunScript(window, "document.querySelector('input[name=\"s\"]').value = 'jazz'");
  ClickElement(window, "input[value=\"Go!\"][onclick]");
  QTRY_VERIFY_WITH_TIMEOUT(RequestLines(*server_).last() == "GET /index.phtml?s=jazz HTTP/1.0", 5000);

  // ".PLS" is no tune-in link; "_blank" links leave the program, and
  // javascript: or file: links go nowhere.
  int before = RequestLines(*server_).size();
  window.WB_LoadHTML(
      "<html><body><a id=upper href=\"list.PLS\">upper</a> "
      "<a id=web target=\"_blank\" href=\"https://www.example.org/station\">web</a> "
      "<a id=script target=\"_blank\" href=\"javascript:alert(1)\">script</a> "
      "<a id=file target=\"_blank\" href=\"file:///etc/passwd\">file</a></body></html>");
  QTRY_VERIFY_WITH_TIMEOUT(PageText(window).contains("upper"), 10000);
  ClickElement(window, "#web");
  QTRY_COMPARE_WITH_TIMEOUT(program_->desktop.opened.size(), size_t(1), 5000);
  QCOMPARE(program_->desktop.opened[0], QUrl("https://www.example.org/station"));
  ClickElement(window, "#script");
  ClickElement(window, "#file");
  QTest::qWait(500);
  QCOMPARE(program_->desktop.opened.size(), size_t(1));
  ClickElement(window, "#upper");
  QTRY_COMPARE_WITH_TIMEOUT(RequestLines(*server_).size(), before + 1, 5000);
  QCOMPARE(RequestLines(*server_).last(), QString("GET /list.PLS HTTP/1.0"));

  // A tune-in link, relative as the directory's are, fills the address box
  // with an address on the directory site and starts nothing.
  ShowFrontPage(window);
  before = RequestLines(*server_).size();
  ClickElement(window, "a[href*=\"rn=1001\"]");
  const QString tuneIn =
      QString("127.0.0.1:%1/sbin/shoutcast-playlist.pls?rn=1001&file=filename.pls").arg(server_->Port());
  QTRY_COMPARE_WITH_TIMEOUT(program_->Main().AddressCB->currentText(), tuneIn, 5000);
  QVERIFY(!RecorderBusy());
  QCOMPARE(RequestLines(*server_).size(), before);
  // Recorded, its playlist is asked for there; one that cannot be had says so.
  QTest::mouseClick(program_->Main().StartBtn, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(program_->Main().ConsoleMSGLabel->text(), QString("The playlist could not be fetched."),
                            10000);
  QCOMPARE(RequestLines(*server_).last(),
           QString("GET /sbin/shoutcast-playlist.pls?rn=1001&file=filename.pls HTTP/1.0"));
}

void DirectoryWindowTest::RefreshAlwaysBringsTheFrontPage() {
  TShoutCastFRM& window = Open();
  window.StartDownload("index.phtml?sgenre=Jazz");
  QTRY_VERIFY_WITH_TIMEOUT(PageText(window).contains("404"), 15000);
  ShowFrontPage(window);
  QCOMPARE(RequestLines(*server_), QStringList({"GET /index.phtml?sgenre=Jazz HTTP/1.0", "GET / HTTP/1.0"}));
}

void DirectoryWindowTest::TimeOutPageStaysWhenTheStalledTransferEndsLater() {
  TShoutCastFRM& window = Open();
  RunScript(window, "0");
  window.StartDownload("stall");
  QVERIFY(window.TimeOutTimer->isActive());
  QCOMPARE(window.TimeOutTimer->interval(), 15000);
  // The time-out's moment comes sooner in the test.
  window.TimeOutTimer->start(300);
  const QString timeOut = "did not answer in time";
  QTRY_VERIFY_WITH_TIMEOUT(PageText(window).contains(timeOut), 10000);
  QCOMPARE(window.CurrentPage(), DirectoryTimeOutPage());
  // The stalled transfer ends (the server closes) and shows nothing.
  QVERIFY(WaitForEngineIdle());
  QTest::qWait(300);
  QVERIFY(PageText(window).contains(timeOut));
  QCOMPARE(window.CurrentPage(), DirectoryTimeOutPage());
}

void DirectoryWindowTest::AutomaticRefreshOnlyWithAPeriod() {
  TShoutCastFRM& window = Open();
  // 0 minutes never refreshes.
  QVERIFY(!window.AutoRefresh->isActive());
  QTest::qWait(300);
  QVERIFY(server_->Http().Requests().empty());
  // A period (shortened for the test) fetches the front page on its own.
  Settings.BrowserRefresh = 200;
  program_->Main().ApplySettings();
  QVERIFY(window.AutoRefresh->isActive());
  QTRY_VERIFY_WITH_TIMEOUT(!server_->Http().Requests().empty(), 5000);
  QCOMPARE(RequestLines(*server_).first(), QString("GET / HTTP/1.0"));
  // Settings applied later with 0 stop it at once.
  Settings.BrowserRefresh = 0;
  program_->Main().ApplySettings();
  QVERIFY(!window.AutoRefresh->isActive());
}

void DirectoryWindowTest::APageFetchedBeforeTheFirstShowingWaitsForIt() {
  TShoutCastFRM* window = &program_->Directory();
  window->AutoRefreshTimer();
  QVERIFY(WaitForEngineIdle());
  QVERIFY(!window->Browser());
  QVERIFY(window->CurrentPage().find("Radio One") != std::string::npos);
  Open();
  QTRY_VERIFY_WITH_TIMEOUT(PageText(*window).contains("Radio One"), 15000);
}

// A widget that counts what reaches it.
class InputCounter : public QWidget {
 public:
  int keys = 0, presses = 0, menus = 0;

 protected:
  // The modifier keys that QTest presses around a key do not count.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift) ++keys;
  }
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

void DirectoryWindowTest::TheBrowsersInputFilterDropsOnlyItsKeysAndTheRightButton() {
  InputCounter widget;
  BrowserInputFilter filter;
  widget.installEventFilter(&filter);
  widget.show();
  QTest::keyClick(&widget, Qt::Key_F1);
  QTest::keyClick(&widget, Qt::Key_N, Qt::ControlModifier);
  QTest::mouseClick(&widget, Qt::RightButton);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(1, 1), widget.mapToGlobal(QPoint(1, 1)));
  QCoreApplication::sendEvent(&widget, &menu);
  QCOMPARE(widget.keys, 0);
  QCOMPARE(widget.presses, 0);
  QCOMPARE(widget.menus, 0);
  QTest::keyClick(&widget, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(&widget, Qt::Key_N);
  QTest::mouseClick(&widget, Qt::LeftButton);
  QCOMPARE(widget.keys, 2);
  QCOMPARE(widget.presses, 1);
  // The browser of the window carries it, on the widget that takes the
  // page's input: the page sees the left button and a plain key, not the
  // right button or F1.
  TShoutCastFRM& window = Open();
  QWidget* view = View(window);
  QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
  window.WB_LoadHTML(
      "<html><body style=\"height: 300px\">input<script>window.seen = [];"
      "document.addEventListener('mousedown', e => window.seen.push('button' + e.button));"
      "document.addEventListener('keydown', e => window.seen.push(e.key));</script></body></html>");
  QTRY_VERIFY_WITH_TIMEOUT(ScriptResult(window, "window.seen ? 'ready' : ''").toString() == "ready", 10000);
  QWidget* input = view->focusProxy();
  QVERIFY(input);
  const QPoint inside(40, 40);
  QTest::mouseClick(input, Qt::RightButton, {}, inside);
  QTest::keyClick(input, Qt::Key_F1);
  QTest::mouseClick(input, Qt::LeftButton, {}, inside);
  QTest::keyClick(input, Qt::Key_X);
  QTRY_COMPARE_WITH_TIMEOUT(ScriptResult(window, "window.seen.join(' ')").toString(), QString("button0 x"), 5000);
  QLineEdit* address = program_->Main().AddressCB->lineEdit();
  address->setText("radio");
  address->selectAll();
  QTest::keyClick(address, Qt::Key_C, Qt::ControlModifier);
  address->clear();
  QTest::keyClick(address, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(address->text(), QString("radio"));
}

void DirectoryWindowTest::APageOfAnySizeShowsAndItsLinksWork() {
  TShoutCastFRM& window = Open();
  // Around the browser's limit for a page given as text: 2 MB of it
  // percent-encoded, which the markup and blanks of 1.3 MB already are.
  int requests = 0;
  for (size_t size : {size_t(1) << 10, size_t(1400) << 10, size_t(1900) << 10, size_t(3) << 20}) {
    const QString what = QString::number(size);
    std::string page = "<html><body><a id=next href=\"index.phtml?sgenre=Big\">next</a><p>";
    while (page.size() < size) page += "A <b>long</b> list of stations. ";
    page += "</p><p>END-OF-PAGE-" + std::to_string(size) + " Gr\xC3\xBC\xC3\x9F" "e</p></body></html>";
    window.WB_LoadHTML(page);
    QTRY_VERIFY2_WITH_TIMEOUT(PageText(window).contains("END-OF-PAGE-" + what + QString::fromUtf8(" Gr\u00FC\u00DFe")),
                              qPrintable(what), 20000);
    ClickElement(window, "#next");
    ++requests;
    QTRY_COMPARE_WITH_TIMEOUT(RequestLines(*server_).size(), requests, 5000);
    QCOMPARE(RequestLines(*server_).last(), QString("GET /index.phtml?sgenre=Big HTTP/1.0"));
  }
  // Where no file can be written for it, a page still shows.
  const auto restore = qScopeGuard([temp = qgetenv("TMPDIR")] {
    if (temp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", temp);
  });
  qputenv("TMPDIR", "/nonexistent/airwavebottler");
  window.WB_LoadHTML("<html><body><p>A PAGE WITHOUT A FILE</p></body></html>");
  QTRY_VERIFY_WITH_TIMEOUT(PageText(window).contains("A PAGE WITHOUT A FILE"), 10000);
}

void DirectoryWindowTest::AHostilePageOpensNothingAndShowsNoDialog() {
  TShoutCastFRM& window = Open();
  ModalCloser modals;
  // Scripts that would open windows and dialogs on their own: none shows,
  // nothing waits, the page runs to its end.
  window.WB_LoadHTML(
      "<html><body><a id=web target=\"_blank\" href=\"https://www.example.org/one\">web</a> "
      "<a id=many href=\"#\" onclick=\"for (var i = 0; i < 5; i++) window.open('https://www.example.org/many' + i);"
      " return false;\">many</a>"
      "<img src=\"data:,none\" onerror=\"for (var i = 0; i < 20; i++) window.open('https://www.example.org/auto' + i);"
      " for (var i = 0; i < 30; i++) alert(i); confirm('sure?'); prompt('name?');"
      " document.title = 'settled';\"></body></html>");
  QTRY_COMPARE_WITH_TIMEOUT(ScriptResult(window, "document.title").toString(), QString("settled"), 10000);
  QTest::qWait(300);
  QVERIFY2(modals.seen.isEmpty(), qPrintable(modals.seen.join(", ")));
  QVERIFY(program_->desktop.opened.empty());
  // A click of the user's opens one window, however many the page asks for.
  ClickElement(window, "#web");
  QTRY_COMPARE_WITH_TIMEOUT(program_->desktop.opened.size(), size_t(1), 5000);
  ClickElement(window, "#many");
  QTRY_COMPARE_WITH_TIMEOUT(program_->desktop.opened.size(), size_t(2), 5000);
  QTest::qWait(300);
  QCOMPARE(program_->desktop.opened.size(), size_t(2));
  QCOMPARE(program_->desktop.opened[0], QUrl("https://www.example.org/one"));
  QCOMPARE(program_->desktop.opened[1], QUrl("https://www.example.org/many0"));
  QVERIFY(modals.seen.isEmpty());
}

void DirectoryWindowTest::APageThatNavigatesItselfComesToRest() {
  TShoutCastFRM& window = Open();
  // Each fetch of this page brings it again, which keeps fetching itself.
  server_->Http().Serve("index.phtml?again",
                        {"HTTP/1.1 200 OK\r\n\r\n<b>Most Popular Stations</b>\r\n"
                         "<img src=\"data:,none\" onerror=\"setInterval(function() {"
                         " location.href = 'index.phtml?again'; }, 20)\">\r\n"});
  window.StartDownload("index.phtml?again");
  const int bound = 1 + PageInitiative::kNavigationsPerAction;
  QTRY_COMPARE_WITH_TIMEOUT(RequestLines(*server_).size(), bound, 10000);
  QTest::qWait(1500);
  QCOMPARE(RequestLines(*server_).size(), bound);
  // A click of the user's lets it go on a little.
  ClickElement(window, "body");
  QTRY_COMPARE_WITH_TIMEOUT(RequestLines(*server_).size(), bound + PageInitiative::kNavigationsPerAction, 10000);
  QTest::qWait(1000);
  QCOMPARE(RequestLines(*server_).size(), bound + PageInitiative::kNavigationsPerAction);
}

QTEST_MAIN(DirectoryWindowTest)
#include "directory_window_test.moc"
