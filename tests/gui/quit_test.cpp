// Quitting while a recording runs, by the tray menu's Exit, by the close
// button or by a signal (the session's end, Ctrl-C in a terminal): the
// program ends only after the recording has been finished, so every file it
// leaves is whole.

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <filesystem>

#include "GuiFixture.h"
#include "IcyServer.h"
#include "MainWindowHelpers.h"
#include "Application.h"
#include "StopSignals.h"
#include "TempDir.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "frontend/Worker.h"

using mainwindow::Address;
using mainwindow::Control;
using mainwindow::FilesWithExtension;
using mainwindow::kMetaint;
using mainwindow::SongStation;
using station::IcyServer;

namespace {

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

class QuitTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { ClearApplicationEndedForTesting(); }
  void QuittingDuringARecordingLeavesEveryFileWhole_data();
  void QuittingDuringARecordingLeavesEveryFileWhole();
};

void QuitTest::QuittingDuringARecordingLeavesEveryFileWhole_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("tray menu Exit") << "Exit1";
  QTest::newRow("close button") << "CloseBtn";
  QTest::newRow("SIGTERM") << "SIGTERM";
  QTest::newRow("SIGINT") << "SIGINT";
  QTest::newRow("SIGHUP") << "SIGHUP";
}

void QuitTest::QuittingDuringARecordingLeavesEveryFileWhole() {
  QFETCH(QString, how);
  // One file with a CUE sheet, an HTML song list and a PLS playlist.
  ProgramFixture f(
      "[Main Settings]\r\nLanguage=English\r\nMax Recents=5\r\nSplit Files=0\r\nCreate Songlist=1\r\n"
      "Songlist Type=1\r\nCreate Playlist=1\r\nPLS=1\r\n[File Settings]\r\nCreate CUE Files=1\r\n"
      "[ShoutCast]\r\nAddress List=\r\n");
  TMainFRM& main = f.Main();
  IcyServer server(SongStation());
  Control<QComboBox>(main, "AddressCB")->setEditText(Address(server));
  QTest::mouseClick(Control<QPushButton>(main, "StartBtn"), Qt::LeftButton);
  QVERIFY(mainwindow::WaitForSongs(server, 3));

  // As the program sets it up.
  StopSignals stopSignals([&main] { main.Exit1Click(); });
  if (how == "Exit1") {
    Control<QAction>(main, "Exit1")->trigger();
    // Exit ends at once, with the recording finished.
    QVERIFY(ApplicationEnded());
  } else if (how.startsWith("SIG")) {
    const int signal = how == "SIGTERM" ? SIGTERM : how == "SIGINT" ? SIGINT : SIGHUP;
    QCOMPARE(std::raise(signal), 0);
    // The signal is taken on the main thread, as the next event.
    QTRY_VERIFY_WITH_TIMEOUT(ApplicationEnded(), 10000);
  } else {
    QTest::mouseClick(Control<QPushButton>(main, "CloseBtn"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ApplicationEnded(), 10000);
    QCOMPARE(main.Opacity(), 0);
  }
  QVERIFY(!RecordingActive());
  QCOMPARE(RunningWorkers(), 0);

  const std::string folder = f.home / "rec";
  const std::string audioName = StreamClient.FirstFileName;
  const int songs = StreamClient.SongCount;
  // The audio: every complete block, exactly as the station sent it.
  const std::string audio = ReadTestFile(folder + "/" + audioName);
  QVERIFY(!audio.empty());
  QCOMPARE(audio.size() % kMetaint, size_t(0));
  QVERIFY(audio == station::DeterministicAudio(0, audio.size()));
  // The CUE sheet names the file and every song.
  const auto cues = FilesWithExtension(folder, ".cue");
  QCOMPARE(cues.size(), size_t(1));
  const std::string cue = ReadTestFile(cues[0].string());
  QVERIFY(cue.find(audioName) != std::string::npos);
  QCOMPARE(Count(cue, "TRACK "), songs);
  // The song list and the playlist hold the songs.
  const auto lists = FilesWithExtension(folder, ".html");
  QCOMPARE(lists.size(), size_t(1));
  const std::string list = ReadTestFile(lists[0].string());
  const TSongs recorded = StreamClient.Songs.Copy();
  QCOMPARE(static_cast<int>(recorded.size()), songs);
  for (const TSong& song : recorded) QVERIFY2(list.find(song.Title) != std::string::npos, song.Title.c_str());
  QVERIFY(list.find("</html>") != std::string::npos || list.find("</HTML>") != std::string::npos);
  const auto playlists = FilesWithExtension(folder, ".pls");
  QCOMPARE(playlists.size(), size_t(1));
  QVERIFY(ReadTestFile(playlists[0].string()).find("NumberOfEntries") != std::string::npos);
}

QTEST_MAIN(QuitTest)
#include "quit_test.moc"
