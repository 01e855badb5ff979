// Start-up as the program runs it: the windows it creates and shows, the
// first start without a settings file, and the fade in and out.

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include "GuiFixture.h"
#include "MainWindowHelpers.h"
#include "Application.h"
#include "ShoutCastForm.h"
#include "SongListForm.h"
#include "config/Lang.h"
#include "config/Settings.h"

using mainwindow::Control;

namespace {

// Runs the fade by hand until it ends; the opacities it went through.
QList<int> FadeToTheEnd(TMainFRM& main) {
  QList<int> seen;
  for (int i = 0; i < 1000 && main.FadeTimer; ++i) {
    main.Fade();
    seen << main.Opacity();
  }
  return seen;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { ClearApplicationEndedForTesting(); }
  void OnlyTheMainWindowShowsAndFadesIn();
  void FirstStartWithoutSettings();
  void FadeStepsBothWays();
  void CloseDuringTheFadeIn();
};

void StartupTest::OnlyTheMainWindowShowsAndFadesIn() {
  ProgramFixture f(TestHome::DefaultSettings(), true);
  TMainFRM& main = f.Main();

  // The three long-lived windows exist, and none is shown or opened yet.
  TShoutCastFRM& directory = f.Directory();
  TSongListFRM& songs = f.SongList();
  QVERIFY(!main.isVisible() && !directory.isVisible() && !songs.isVisible());
  QVERIFY(!songs.Opened() && !directory.Opened() && !Settings.ScheduledRun);
  QCOMPARE(main.windowTitle(), QString("Airwavebottler 0.7.1.9"));
  QCOMPARE(Control<QSystemTrayIcon>(main, "TrayIcon1")->toolTip(), QString("Airwavebottler 0.7.1.9"));
  QCOMPARE(main.size(), QSize(412, 180));
  QVERIFY(main.windowFlags() & Qt::FramelessWindowHint);
  QVERIFY(!main.testAttribute(Qt::WA_QuitOnClose));
  QCOMPARE(Control<QLabel>(main, "ConsoleMSGLabel")->text(), QString("Welcome to Airwavebottler 0.7.1.9"));
  // Centred on the desktop.
  QCOMPARE(main.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
  // Created transparent, with the fade running; the timers of the display on.
  QCOMPARE(main.Opacity(), 0);
  QVERIFY(main.FadeTimer && main.FadeTimer->isActive());
  QCOMPARE(main.FadeTimer->interval(), 11);
  QVERIFY(Control<QTimer>(main, "GetQuickInfoTimer")->isActive());
  QCOMPARE(Control<QTimer>(main, "GetQuickInfoTimer")->interval(), 1000);
  QVERIFY(!Control<QTimer>(main, "SchedulderTimer")->isActive());
  QVERIFY(f.desktop.opened.empty() && f.desktop.messages.empty() && f.modals->seen.isEmpty());

  main.show();
  QTRY_COMPARE_WITH_TIMEOUT(main.Opacity(), 255, 10000);
  QTRY_VERIFY(!main.FadeTimer);
  QVERIFY(!directory.isVisible() && !songs.isVisible());
  QVERIFY(!ApplicationEnded());
}

void StartupTest::FirstStartWithoutSettings() {
  TestHome home(std::nullopt);
  StubDesktop desktop;
  ModalCloser closer;
  // What had happened when the settings dialog came up.
  size_t openedBefore = 0, messagesBefore = 0;
  closer.onModal = [&](QWidget*) {
    openedBefore = desktop.opened.size();
    messagesBefore = desktop.messages.size();
  };
  TestProgram program(home);

  // The licence in the desktop's viewer, the notice, then the settings dialog.
  QCOMPARE(desktop.opened.size(), size_t(1));
  QCOMPARE(desktop.opened[0], QUrl::fromLocalFile(QString::fromStdString(home / "System/License.txt")));
  QCOMPARE(desktop.messages, std::vector<QString>({"Please fill the settings!"}));
  QVERIFY(!closer.seen.isEmpty());
  QCOMPARE(closer.seen.first(), QString("TSettingsFRM"));
  QCOMPARE(openedBefore, size_t(1));
  QCOMPARE(messagesBefore, size_t(1));
  // English, from the language file; a blank save folder is the program's.
  QCOMPARE(QString::fromStdString(Settings.Language.Get()), QString("English"));
  QCOMPARE(Control<QAbstractButton>(program.Main(), "StartBtn")->text(), QString("Bottle It!"));
  QCOMPARE(QString::fromStdString(Lang.Disconnected.Get()), QString("Disconnected."));
  QVERIFY(!Settings.DestinationFolder.Get().empty());
  QCOMPARE(program.Main().Opacity(), 0);
  QVERIFY(program.Main().FadeTimer);
}

void StartupTest::FadeStepsBothWays() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  QSignalSpy fadedOut(&main, &TMainFRM::FadedOut);

  // In: 0, 3, ... 249, 252, then 255: 85 steps.
  QList<int> in = FadeToTheEnd(main);
  QCOMPARE(in.size(), 85);
  QCOMPARE(in.first(), 3);
  QCOMPARE(in[in.size() - 2], 252);
  QCOMPARE(in.last(), 255);
  QVERIFY(!ApplicationEnded());

  // Out: 252, ... 6, 3, then 0, and the program ends.
  main.StartFade(false);
  QList<int> out = FadeToTheEnd(main);
  QCOMPARE(out.size(), 85);
  QCOMPARE(out.first(), 252);
  QCOMPARE(out[out.size() - 2], 3);
  QCOMPARE(out.last(), 0);
  QCOMPARE(fadedOut.count(), 1);
  QVERIFY(ApplicationEnded());
}

void StartupTest::CloseDuringTheFadeIn() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  QSignalSpy fadedOut(&main, &TMainFRM::FadedOut);
  main.show();
  for (int i = 0; i < 20; ++i) main.Fade();
  QCOMPARE(main.Opacity(), 60);

  QTest::mouseClick(Control<QPushButton>(main, "CloseBtn"), Qt::LeftButton);
  const int reached = main.Opacity();
  QVERIFY(main.FadeTimer);
  // The fade-out goes down from there, one timer for it alone.
  main.Fade();
  QCOMPARE(main.Opacity(), reached - 3);
  int fading = 0;
  for (QTimer* timer : main.findChildren<QTimer*>("FadeTimer")) fading += timer->isActive();
  QCOMPARE(fading, 1);
  QVERIFY(!ApplicationEnded());
  // The window's own timer ends it at 0.
  QTRY_COMPARE_WITH_TIMEOUT(fadedOut.count(), 1, 10000);
  QCOMPARE(main.Opacity(), 0);
  QVERIFY(ApplicationEnded());
  QTest::qWait(50);
  QCOMPARE(fadedOut.count(), 1);
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
