// A start of the desktop program beside one that runs: one program per
// program folder, found through a socket of the user's own, which takes the
// later start's address and comes to the front; and what a start's command
// line gives before any window exists (the display, the address).

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "DesktopCommandLine.h"
#include "GuiFixture.h"
#include "MainWindowHelpers.h"
#include "ProgramInstance.h"
#include "StartAddress.h"
#include "TempDir.h"

using mainwindow::Control;

namespace {

// A later start, on a thread of its own as in a process of its own: the
// running program answers from this thread's event loop meanwhile.
ProgramInstance::Start StartBeside(const std::string& folder, const QString& address) {
  ProgramInstance::Start result = ProgramInstance::Start::Unguarded;
  std::atomic<bool> done{false};
  std::thread later([&] {
    ProgramInstance instance;
    result = instance.Claim(folder, address);
    done = true;
  });
  [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return done.load(); }, 30000);
  later.join();
  return result;
}

mode_t ModeOf(const QString& path) {
  struct stat info {};
  ::lstat(QFile::encodeName(path).constData(), &info);
  return info.st_mode & 07777;
}

}  // namespace

class SecondStartTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    runtime_.emplace();
    ::chmod(QFile::encodeName(runtime_->path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
  }
  void cleanup() { runtime_.reset(); }
  void ALaterStartHandsItsAddressToTheRunningProgram();
  void AStaleSocketOrAnotherFolderIsNoRunningProgram();
  void TheSocketIsTheUsersAlone();
  void TheWindowComesBackFromTheTray();
  void DisplayBeforeAnyWindow();
  void AddressFromTheCommandLine();

 private:
  std::optional<QTemporaryDir> runtime_;
};

void SecondStartTest::ALaterStartHandsItsAddressToTheRunningProgram() {
  TempDir folder;
  ProgramInstance running;
  QCOMPARE(running.Claim(folder.Path(), "first:8000/"), ProgramInstance::Start::First);
  QSignalSpy called(&running, &ProgramInstance::Called);
  QCOMPARE(StartBeside(folder.Path(), "radio.example.org:8000/live"), ProgramInstance::Start::HandedOver);
  QTRY_COMPARE(called.count(), 1);
  QCOMPARE(called[0][0].toString(), QString("radio.example.org:8000/live"));
  // Without an address the window comes to the front all the same; a line
  // break cannot make a second line.
  QCOMPARE(StartBeside(folder.Path(), ""), ProgramInstance::Start::HandedOver);
  QCOMPARE(StartBeside(folder.Path() + "/.", "a:1/\nb:2/"), ProgramInstance::Start::HandedOver);
  QTRY_COMPARE(called.count(), 3);
  QCOMPARE(called[1][0].toString(), QString());
  QCOMPARE(called[2][0].toString(), QString("a:1/ b:2/"));
}

void SecondStartTest::AStaleSocketOrAnotherFolderIsNoRunningProgram() {
  TempDir folder, other;
  // A socket that a program which ended left behind: nothing listens on it.
  const QString path = ProgramInstance::SocketPath(folder.Path());
  QVERIFY(path.startsWith(runtime_->path() + "/"));
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
  QCOMPARE(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(stale);
  ProgramInstance first;
  QCOMPARE(first.Claim(folder.Path(), ""), ProgramInstance::Start::First);
  ProgramInstance another;
  QCOMPARE(another.Claim(other.Path(), ""), ProgramInstance::Start::First);
  QVERIFY(ProgramInstance::SocketPath(other.Path()) != path);
}

void SecondStartTest::TheSocketIsTheUsersAlone() {
  TempDir folder;
  {
    ProgramInstance running;
    QCOMPARE(running.Claim(folder.Path(), ""), ProgramInstance::Start::First);
    QCOMPARE(ModeOf(ProgramInstance::SocketPath(folder.Path())) & 077, mode_t(0));
  }
  // A runtime folder that others may enter is not used: the fallback in the
  // temporary folder is made for the user alone.
  ::chmod(QFile::encodeName(runtime_->path()).constData(), 0755);
  QTemporaryDir temporary;
  qputenv("TMPDIR", QFile::encodeName(temporary.path()));
  const QString fallback = temporary.path() + "/airwavebottler-" + QString::number(::getuid());
  {
    ProgramInstance running;
    QCOMPARE(running.Claim(folder.Path(), ""), ProgramInstance::Start::First);
    QVERIFY(ProgramInstance::SocketPath(folder.Path()).startsWith(fallback + "/"));
    QCOMPARE(ModeOf(fallback), mode_t(0700));
  }
  // A fallback that someone else could have made, or may enter, is refused.
  ::chmod(QFile::encodeName(fallback).constData(), 0777);
  ProgramInstance refused;
  QCOMPARE(refused.Claim(folder.Path(), ""), ProgramInstance::Start::Unguarded);
  QVERIFY2(refused.Problem().contains("not a folder of this user's alone"), qPrintable(refused.Problem()));
  qunsetenv("TMPDIR");
}

void SecondStartTest::TheWindowComesBackFromTheTray() {
  ProgramFixture f;
  f.desktop.trayAvailable = true;
  TMainFRM& main = f.Main();
  main.show();
  main.RipListShow();
  QVERIFY(f.SongList().isVisible());
  main.MinimizeBtnClick();
  QVERIFY(!main.isVisible() && !f.SongList().isVisible());
  main.ComeToFront();
  QVERIFY(main.isVisible());
  QVERIFY2(f.SongList().isVisible(), "the windows that went with it come back");
  QVERIFY(!Control<QAction>(main, "Show1")->isVisible());
  QVERIFY(Control<QAction>(main, "Hide1")->isVisible());
  // Shown already, it stays as it is.
  main.ComeToFront();
  QVERIFY(main.isVisible());
}

void SecondStartTest::DisplayBeforeAnyWindow() {
  struct Case {
    QStringList arguments;
    std::map<std::string, QString> variables;
    bool available;
  };
  const Case cases[] = {
      {{"airwavebottler"}, {}, false},
      {{"airwavebottler"}, {{"DISPLAY", ":0"}}, true},
      {{"airwavebottler"}, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{"airwavebottler"}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{"airwavebottler"}, {{"QT_QPA_PLATFORM", "xcb"}}, false},
      {{"airwavebottler"}, {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":1"}}, true},
      {{"airwavebottler", "-platform", "offscreen"}, {}, true},
      {{"airwavebottler", "-platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
      {{"airwavebottler", "--help"}, {}, false},  // help needs none: main answers it without one
  };
  for (const Case& c : cases) {
    const bool available = DisplayAvailable(c.arguments, [&](const char* name) {
      auto found = c.variables.find(name);
      return found == c.variables.end() ? QString() : found->second;
    });
    QVERIFY2(available == c.available, qPrintable(c.arguments.join(' ')));
  }
}

void SecondStartTest::AddressFromTheCommandLine() {
  TempDir folder;
  const std::string pls = folder / "listen.pls";
  WriteTestFile(pls, "[playlist]\r\nFile1=http://a.example:8000/\r\nFile2=http://b.example:8002/x\r\n");
  WriteTestFile(folder / "empty.m3u", "#EXTM3U\n");
  const QString plsPath = QString::fromStdString(pls);
  struct Case {
    QString argument;
    QString address;
    QString problem;
  };
  const Case cases[] = {
      {"", "", ""},
      {"radio.example.org:8000/live", "radio.example.org:8000/live", ""},
      {"http://radio.example.org/listen.pls", "http://radio.example.org/listen.pls", ""},  // resolved on start
      {"https://radio.example.org/live", "https://radio.example.org/live", ""},
      {plsPath, "a.example:8000", ""},
      {QUrl::fromLocalFile(plsPath).toString(), "a.example:8000", ""},
      {QString::fromStdString(folder / "empty.m3u"), "",
       QString::fromStdString(folder / "empty.m3u") + ": No stream address was found in the playlist."},
      {"file://" + QString::fromStdString(folder / "gone.pls"), "",
       QString::fromStdString(folder / "gone.pls") + ": No such file or directory."},
  };
  for (const Case& c : cases) {
    const StartAddress start = StartAddressOf(c.argument);
    QCOMPARE(start.address, c.address);
    QCOMPARE(start.problem, c.problem);
  }
}

QTEST_MAIN(SecondStartTest)
#include "second_start_test.moc"
