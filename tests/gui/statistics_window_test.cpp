// Statistics windows opened from the main window's Info button, watching
// recordings from the project's ICY test server: the song information, the
// live report with its own refresh interval per window, and Copy.

#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include "GuiFixture.h"
#include "IcyServer.h"
#include "StatisticsForm.h"
#include "engine/StatisticsReport.h"
#include "engine/StreamClient.h"

using station::IcyServer;
using station::IcyServerOptions;

namespace {

IcyServerOptions Station(int metaint) {
  IcyServerOptions options;
  options.headers = {"icy-name:Window Radio", "icy-genre:Jazz", "icy-br:128", "content-type:audio/mpeg",
                     "Server:IcyTest/1.0"};
  if (metaint > 0) options.headers.push_back("icy-metaint:" + std::to_string(metaint));
  options.metaInterval = metaint;
  options.bytesPerSecond = 40000;
  options.metadata = [](uint64_t) -> std::string { return "StreamTitle='Artist - Song';"; };
  return options;
}

// Starts a recording through the main window; true once it is connected.
bool Record(TMainFRM& main, const IcyServer& server) {
  main.AddressCB->setEditText(QString("127.0.0.1:%1/").arg(server.Port()));
  QTest::mouseClick(main.StartBtn, Qt::LeftButton);
  return QTest::qWaitFor([] { return StreamClient.IsConnected && !StreamClient.FileName.Get().empty(); }, 10000);
}

// Presses Info and returns the window that opened.
TStatisticsFRM* OpenStatistics(TMainFRM& main) {
  const QList<TStatisticsFRM*> before = main.findChildren<TStatisticsFRM*>();
  QTest::mouseClick(main.InfoBtn, Qt::LeftButton);
  for (TStatisticsFRM* window : main.findChildren<TStatisticsFRM*>())
    if (!before.contains(window)) return window;
  return nullptr;
}

// Whether every character of `text` but the tabs and line ends takes the
// same advance in `font`.
bool OneAdvance(const QFont& font, const QString& text) {
  const QFontMetricsF metrics(font);
  const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
  for (QChar c : text) {
    if (c == QLatin1Char('\t') || c == QLatin1Char('\n')) continue;
    if (metrics.horizontalAdvance(c) != cell) {
      qWarning("\"%s\" is %g wide in %s, \"M\" %g", qPrintable(QString(c)), metrics.horizontalAdvance(c),
               qPrintable(QFontInfo(font).family()), cell);
      return false;
    }
  }
  return cell > 0;
}

QStringList Lines(const QPlainTextEdit* memo) { return memo->toPlainText().split('\n'); }

void ClickTab(TStatisticsFRM* window, int index) {
  QTabBar* tabs = window->Tabs->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

}  // namespace

class StatisticsWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void SongInformationDuringAndAfterARecording();
  void StreamWithoutMetadataAndAFileWithoutExtension();
  void TabSwitchStopsAndRestartsTheReport();
  void WindowsKeepTheirOwnIntervals();
  void ReportViewRepaintsChangedCellsAsAWholePaintWould();
};

void StatisticsWindowTest::SongInformationDuringAndAfterARecording() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  main.show();
  IcyServer server(Station(8192));

  TStatisticsFRM* window = OpenStatistics(main);
  QVERIFY(window);
  QVERIFY(window->isVisible());
  QVERIFY(!window->isModal());
  QCOMPARE(window->windowTitle(), QString("Statistics"));
  QVERIFY(window->minimumWidth() >= 366 && window->minimumHeight() >= 273);
  QVERIFY((window->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <= 4);
  // It opens on the report, refreshed every 50 ms.
  QCOMPARE(window->Tabs->currentWidget(), window->StatisticsTab);
  QCOMPARE(window->Tabs->tabText(0), QString("Song Info"));
  QVERIFY(window->RefreshTimer->isActive());
  QCOMPARE(window->RefreshTimer->interval(), 50);
  QCOMPARE(window->SongInfoMemo->toPlainText(), QString("No MetaData!"));

  QVERIFY(Record(main, server));
  QTRY_VERIFY_WITH_TIMEOUT(window->SongInfoMemo->toPlainText().contains("Current Song: \t\tArtist - Song"), 5000);
  const QString file = QString::fromStdString(StreamClient.FileName.Get());
  QVERIFY(file.endsWith(".mp3"));
  const QStringList lines = Lines(window->SongInfoMemo);
  const QStringList expected = {
      "Stream Name: \t\tWindow Radio",
      "Stream Address: \t127.0.0.1",
      "Stream Type: \t\taudio/mpeg",
      "Stream Genre: \t\tJazz",
      "Stream Server: \t\tIcyTest/1.0",
      "Bitrate: \t\t128 kbps",
      "Current Song: \t\tArtist - Song",
      "<song length>",
      "Destination File: \t" + file,
      "File Format: \t\tMP3",
      "",
      "Metadata Interval: \t8192 (8.00 KBytes)",
      "<metadata received>",
  };
  QCOMPARE(lines.size(), expected.size());
  for (int i = 0; i < lines.size(); ++i)
    if (!expected[i].startsWith('<')) QCOMPARE(lines[i], expected[i]);
  QVERIFY(QRegularExpression("^Song Length: \t\t\\d\\d:\\d\\d:\\d\\d,\\d\\d\\d$").match(lines[7]).hasMatch());
  QVERIFY(QRegularExpression("^Metadata Received: \t[1-9]\\d* \\(.+\\)$").match(lines[12]).hasMatch());
  QTRY_VERIFY(window->ReportMemo->Text().startsWith("Buffer Size: \t\t8192 (8.00 KBytes)\n"));
  // Both texts line their values up in columns: every character they show
  // takes the same width.
  QVERIFY(OneAdvance(window->SongInfoMemo->font(), window->SongInfoMemo->toPlainText()));
  QVERIFY(OneAdvance(window->ReportMemo->font(), window->ReportMemo->Text()));

  // Copy puts each memo's whole text on the clipboard.
  window->Tabs->setCurrentWidget(window->SongInfoTab);
  QTest::mouseClick(window->CopySongInfoBtn, Qt::LeftButton);
  QCOMPARE(QGuiApplication::clipboard()->text(), window->SongInfoMemo->toPlainText());
  QVERIFY(QGuiApplication::clipboard()->text().contains("Stream Genre: \t\tJazz\n"));
  window->Tabs->setCurrentWidget(window->StatisticsTab);
  QTest::mouseClick(window->CopyReportBtn, Qt::LeftButton);
  QCOMPARE(QGuiApplication::clipboard()->text(), window->ReportMemo->Text());
  QVERIFY(QGuiApplication::clipboard()->text().startsWith("Buffer Size: "));

  QTest::mouseClick(main.StopBtn, Qt::LeftButton);
  QVERIFY(WaitForEngineIdle());
  QTRY_COMPARE(window->SongInfoMemo->toPlainText(), QString("No MetaData!"));
  // The report goes on showing what the engine reports.
  QTRY_COMPARE(window->ReportMemo->Text(),
               QString::fromStdString(BuildStatisticsReport()).replace("\r\n", "\n"));

  // OK closes the window, which is destroyed.
  QPointer<TStatisticsFRM> closed = window;
  QTest::mouseClick(window->OkBtn, Qt::LeftButton);
  QTRY_VERIFY(closed.isNull());
}

void StatisticsWindowTest::StreamWithoutMetadataAndAFileWithoutExtension() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  main.show();
  IcyServer server(Station(0));
  TStatisticsFRM* window = OpenStatistics(main);
  QVERIFY(window);

  QVERIFY(Record(main, server));
  QTRY_VERIFY(Lines(window->SongInfoMemo).size() == 13);
  QCOMPARE(Lines(window->SongInfoMemo)[11], QString("Metadata Interval: \t0 (0 Byte)"));
  QCOMPARE(Lines(window->SongInfoMemo)[12], QString("Metadata Received: \t0 (0 Byte)"));
  QCOMPARE(Lines(window->SongInfoMemo)[6], QString("Current Song: \t\t"));
  // The engine always gives its files an extension; without titles nothing
  // renames the file, so a name without one stays for the window to show.
  StreamClient.FileName = "Window Radio";
  QTRY_COMPARE(Lines(window->SongInfoMemo)[8], QString("Destination File: \tWindow Radio"));
  QCOMPARE(Lines(window->SongInfoMemo)[9], QString("File Format: \t\t"));
  QTest::mouseClick(main.StopBtn, Qt::LeftButton);
  QVERIFY(WaitForEngineIdle());
}

void StatisticsWindowTest::TabSwitchStopsAndRestartsTheReport() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  main.show();
  IcyServer server(Station(1000));
  TStatisticsFRM* window = OpenStatistics(main);
  QVERIFY(window);
  QVERIFY(Record(main, server));

  // The interval changes with the arrows only, and at once.
  window->TimerTime->setFocus();
  QTest::keyClick(window->TimerTime, Qt::Key_Up);
  QTest::keyClick(window->TimerTime, Qt::Key_Up);
  QCOMPARE(window->TimerTime->value(), 70);
  QTest::keyClicks(window->TimerTime, "5");
  QCOMPARE(window->TimerTime->value(), 70);
  QCOMPARE(window->RefreshTimer->interval(), 70);
  QVERIFY(window->RefreshTimer->isActive());

  ClickTab(window, 0);
  QCOMPARE(window->Tabs->currentWidget(), window->SongInfoTab);
  QVERIFY(!window->RefreshTimer->isActive());
  const QString frozen = window->ReportMemo->Text();
  // The recording goes on, the hidden report does not follow it.
  QTRY_VERIFY(QString::fromStdString(BuildStatisticsReport()).replace("\r\n", "\n") != frozen);
  QTest::qWait(300);
  QCOMPARE(window->ReportMemo->Text(), frozen);

  ClickTab(window, 1);
  QVERIFY(window->RefreshTimer->isActive());
  QCOMPARE(window->RefreshTimer->interval(), 70);
  QTRY_VERIFY(window->ReportMemo->Text() != frozen);

  // A hidden window refreshes nothing either.
  window->hide();
  QVERIFY(!window->RefreshTimer->isActive());
  QVERIFY(!window->SongInfoTimer->isActive());
  window->show();
  QVERIFY(window->RefreshTimer->isActive());
  QTest::mouseClick(main.StopBtn, Qt::LeftButton);
  QVERIFY(WaitForEngineIdle());
}

void StatisticsWindowTest::WindowsKeepTheirOwnIntervals() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  main.show();
  IcyServer server(Station(1000));
  QVERIFY(Record(main, server));

  QPointer<TStatisticsFRM> fast = OpenStatistics(main);
  QPointer<TStatisticsFRM> slow = OpenStatistics(main);
  QVERIFY(fast && slow && fast != slow);
  for (int i = 0; i < 4; ++i) QTest::keyClick(fast->TimerTime, Qt::Key_Down);
  QCOMPARE(fast->TimerTime->value(), 10);
  slow->TimerTime->setValue(2000);
  QCOMPARE(fast->RefreshTimer->interval(), 10);
  QCOMPARE(slow->RefreshTimer->interval(), 2000);

  QSignalSpy fastTicks(fast->RefreshTimer, &QTimer::timeout);
  QSignalSpy slowTicks(slow->RefreshTimer, &QTimer::timeout);
  QTest::qWait(1000);
  QVERIFY2(fastTicks.count() >= 5, qPrintable(QString::number(fastTicks.count())));
  QCOMPARE(slowTicks.count(), 0);

  // Closing one (Escape, as a dialog closes) leaves the other refreshing.
  QTest::keyClick(fast, Qt::Key_Escape);
  QTRY_VERIFY(fast.isNull());
  QVERIFY(slow->RefreshTimer->isActive());
  QCOMPARE(slow->RefreshTimer->interval(), 2000);
  QTest::mouseClick(main.StopBtn, Qt::LeftButton);
  QVERIFY(WaitForEngineIdle());
}

void StatisticsWindowTest::ReportViewRepaintsChangedCellsAsAWholePaintWould() {
  QWidget window;
  auto* view = new ReportView("View", &window);
  view->SetMinimumCharacters(40, 4);
  view->resize(view->minimumSize());
  window.resize(view->size());
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // What the screen shows of the window: the cells painted again, or all of it.
  auto shown = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };

  const QStringList texts = {
      "Read Buffer status: \t100 (1%)\n[#=====]\nTotal: \t1",
      // Digits and the bar's mark move; a line grows; a tab line shifts.
      "Read Buffer status: \t4874 (30%)\n[==#===]\nTotal: \t12",
      "Read Buffer status: \t4906 (31%)\n[===#==]\nTotal:\t12\nA fourth line",
      // Characters the cells may not have fall back to laid-out text.
      QString::fromUtf8("Read Buffer status: \t4906 (31%)\n[===#==]\n\u65e5\u672c\nA fourth line"),
      "Read Buffer status: \t4906 (31%)\n[===#==]\nTotal: \t1",
  };
  for (const QString& text : texts) {
    view->SetText(text);
    QCOMPARE(view->Text(), text);
    const QImage incremental = shown();
    view->repaint();
    QCOMPARE(incremental, shown());
  }
}

QTEST_MAIN(StatisticsWindowTest)
#include "statistics_window_test.moc"
