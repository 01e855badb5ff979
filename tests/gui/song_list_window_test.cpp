// The ripped-songs window during and after a recording from the project's
// ICY test server: the rows with the last one counting, UTF-8 titles, the
// grid kept after the end, its place beside the main window, its close
// button, and a finished song opened with a double-click.

#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <filesystem>

#include "GuiFixture.h"
#include "IcyServer.h"
#include "SongListForm.h"
#include "config/Settings.h"
#include "engine/StreamClient.h"

using station::IcyServer;
using station::IcyServerOptions;

namespace {

constexpr int kMetaint = 1000;
// About 40 blocks a second: each of the first two songs lasts about a second
// and a half, the third stays until the recording ends.
const char* const kTitles[] = {"Song One", "Zweite \xC3\x9C" "bung", "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F"};

IcyServerOptions Station() {
  IcyServerOptions options;
  options.headers = {"icy-name:Grid Radio", "icy-br:128", "content-type:audio/mpeg",
                     "icy-metaint:" + std::to_string(kMetaint)};
  options.metaInterval = kMetaint;
  options.bytesPerSecond = 40000;
  options.metadata = [](uint64_t block) -> std::string {
    if (block < 2) return "";
    return std::string("StreamTitle='") + kTitles[std::min<uint64_t>((block - 2) / 60, 2)] + "';";
  };
  return options;
}

QString Cell(TSongListFRM& window, int row, int column) {
  QTableWidgetItem* item = window.SongGrid->item(row, column);
  return item ? item->text() : QString();
}

QStringList Titles(TSongListFRM& window) {
  QStringList titles;
  for (int row = 0; row < window.SongGrid->rowCount(); ++row) titles << Cell(window, row, 0);
  return titles;
}

// As a window system delivers a double-click: a click, then the double-click
// (Qt Test's double-click alone does not reach the item view as one).
void DoubleClick(TSongListFRM& window, int row) {
  QTableWidget* grid = window.SongGrid;
  const QPoint point = grid->visualItemRect(grid->item(row, 0)).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, point);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, point);
}

}  // namespace

class SongListWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void RowsOfARecordingKeptAfterItsEnd();
  void ALongListShowsTheNewestSongAndEscapeCloses();
};

void SongListWindowTest::RowsOfARecordingKeptAfterItsEnd() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  main.move(100, 80);
  main.show();
  TSongListFRM& window = f.SongList();
  QVERIFY(window.minimumWidth() >= 316 && window.minimumHeight() >= 180);
  QCOMPARE(window.SongGrid->columnCount(), 2);

  // Rip List opens it level with the main window's top at its right edge;
  // its own close button hides it and clears the flag.
  QTest::mouseClick(main.RipListBtn, Qt::LeftButton);
  QVERIFY(window.isVisible());
  QVERIFY(window.Opened());
  QCOMPARE(window.frameGeometry().topLeft(), QPoint(main.frameGeometry().right() + 1, main.frameGeometry().top()));
  QTest::mouseClick(window.CloseBtn, Qt::LeftButton);
  QVERIFY(!window.isVisible());
  QVERIFY(!window.Opened());

  // Split files in a folder of the recording's own.
  Settings.SplitFiles = true;
  Settings.NewFolder = true;
  IcyServer server(Station());
  main.AddressCB->setEditText(QString("127.0.0.1:%1/").arg(server.Port()));
  QTest::mouseClick(main.StartBtn, Qt::LeftButton);

  // The hidden window follows the recording too.
  QTRY_COMPARE_WITH_TIMEOUT(window.SongGrid->rowCount(), 3, 15000);
  QTest::mouseClick(main.RipListBtn, Qt::LeftButton);
  QVERIFY(window.isVisible());
  const QStringList expected = {"1. Song One", QString::fromUtf8("2. Zweite \u00DCbung"),
                                QString::fromUtf8("3. \u041F\u0435\u0441\u043D\u044F")};
  QCOMPARE(Titles(window), expected);
  // Finished songs show their final length; the last one counts up.
  const TSongs songs = StreamClient.Songs.Copy();
  QCOMPARE(Cell(window, 0, 1), QString::fromStdString(songs[0].Duration.substr(0, 8)));
  QCOMPARE(Cell(window, 1, 1), QString::fromStdString(songs[1].Duration.substr(0, 8)));
  QVERIFY(QTime::fromString(Cell(window, 1, 1), "hh:mm:ss").isValid());
  const QString counting = Cell(window, 2, 1);
  QTRY_VERIFY_WITH_TIMEOUT(Cell(window, 2, 1) > counting, 5000);

  // A finished song opens in the desktop's player; the one being recorded does not.
  DoubleClick(window, 2);
  QVERIFY(f.desktop.opened.empty());
  DoubleClick(window, 1);
  QCOMPARE(f.desktop.opened.size(), size_t(1));
  const std::string folder = f.home / ("rec/" + StreamClient.FolderName.Get());
  QCOMPARE(f.desktop.opened[0], QUrl::fromLocalFile(QString::fromStdString(folder + "/" + songs[1].FileName)));
  QVERIFY(std::filesystem::is_regular_file(f.desktop.opened[0].toLocalFile().toStdString()));

  QTest::mouseClick(main.StopBtn, Qt::LeftButton);
  QVERIFY(WaitForEngineIdle());
  // The rows stay as they were last shown, the last one no longer counting.
  const QString last = Cell(window, 2, 1);
  QTest::qWait(1500);
  QCOMPARE(Titles(window), expected);
  QCOMPARE(Cell(window, 2, 1), last);
  // Now the last song is finished as well.
  DoubleClick(window, 2);
  QCOMPARE(f.desktop.opened.size(), size_t(2));
  QCOMPARE(f.desktop.opened[1],
           QUrl::fromLocalFile(QString::fromStdString(folder + "/" + StreamClient.Songs.Copy()[2].FileName)));
}

void SongListWindowTest::ALongListShowsTheNewestSongAndEscapeCloses() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  TSongListFRM& window = f.SongList();
  main.show();
  QTest::mouseClick(main.RipListBtn, Qt::LeftButton);
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  // A new song every other block: more songs than the grid has room for.
  IcyServerOptions options = Station();
  options.metadata = [](uint64_t block) { return "StreamTitle='Song " + std::to_string(block / 2) + "';"; };
  IcyServer server(options);
  main.AddressCB->setEditText(QString("127.0.0.1:%1/").arg(server.Port()));
  QTest::mouseClick(main.StartBtn, Qt::LeftButton);
  QTableWidget* grid = window.SongGrid;
  QTRY_VERIFY_WITH_TIMEOUT(grid->rowCount() > 0, 10000);
  const int rows = grid->viewport()->height() / grid->rowHeight(0) + 3;
  QTRY_VERIFY_WITH_TIMEOUT(grid->rowCount() >= rows, 15000);
  // After each refresh that brought rows, the newest is in view.
  for (int refreshes = 0; refreshes < 2; ++refreshes) {
    const int count = grid->rowCount();
    QTRY_VERIFY_WITH_TIMEOUT(grid->rowCount() > count, 5000);
    const QRect last = grid->visualItemRect(grid->item(grid->rowCount() - 1, 0));
    QVERIFY2(grid->viewport()->rect().contains(last), qPrintable(QString::number(grid->rowCount())));
  }
  QTest::mouseClick(main.StopBtn, Qt::LeftButton);
  QVERIFY(WaitForEngineIdle());

  // Escape closes it as its close button does.
  window.activateWindow();
  QTest::keyClick(&window, Qt::Key_Escape);
  QVERIFY(!window.isVisible());
  QVERIFY(!window.Opened());
}

QTEST_MAIN(SongListWindowTest)
#include "song_list_window_test.moc"
