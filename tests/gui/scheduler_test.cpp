// The scheduler of the main window: its 500 ms tick starts the configured
// address at the configured time, the engine stops it after the length, a
// daily schedule arms itself again, and a start waits for a recording that
// is still finishing.

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <filesystem>

#include "GuiFixture.h"
#include "IcyServer.h"
#include "MainWindowHelpers.h"
#include "config/Settings.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "text/Clock.h"

using mainwindow::Address;
using mainwindow::Control;
using mainwindow::SongStation;
using station::IcyServer;

namespace {

// A schedule that is due from now until the end of this minute, for at least
// `secondsLeft` more seconds (it waits for the next minute when needed).
void ScheduleNow(const QString& address, bool daily, int secondsLeft) {
  DateTimeParts now = SplitDateTime(Now());
  if (now.second > 59 - secondsLeft) {
    QTest::qWait((60 - now.second) * 1000 + 100);
    now = SplitDateTime(Now());
  }
  Settings.UseScheduler = true;
  Settings.DailyRecord = daily;
  Settings.StartYear = daily ? 2001 : now.year;
  Settings.StartMonth = now.month;
  Settings.StartDay = now.day;
  Settings.StartHour = now.hour;
  Settings.StartMinute = now.minute;
  Settings.StartSecond = now.second;
  Settings.LengthHour = 0;
  Settings.LengthMinute = 0;
  Settings.LengthSecond = 1;
  Settings.RadioAddress = address.toStdString();
}

}  // namespace

class SchedulerTest : public QObject {
  Q_OBJECT
 private slots:
  void StartsAtTheTimeAndStopsAfterTheLength();
  void DailyScheduleArmsItselfAgain();
  void StartWaitsForTheFinishingRecording();
  void BlankOrBadAddressDisarms();
};

void SchedulerTest::StartsAtTheTimeAndStopsAfterTheLength() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  IcyServer server(SongStation());
  auto* timer = Control<QTimer>(main, "SchedulderTimer");

  ScheduleNow(Address(server), false, 8);
  main.ApplySettings();
  QVERIFY(timer->isActive());
  QCOMPARE(timer->interval(), 500);
  QTRY_COMPARE_WITH_TIMEOUT(server.ConnectionCount(), 1, 5000);
  QVERIFY(Settings.ScheduledRun);
  QVERIFY(!timer->isActive());
  QCOMPARE(Control<QComboBox>(main, "AddressCB")->currentText(), Address(server));
  for (const std::string& item : main.AddressItems()) QVERIFY(QString::fromStdString(item) != Address(server));

  // The engine ends it after a second of recording; once, not re-armed.
  QTRY_VERIFY_WITH_TIMEOUT(!RecordingActive(), 10000);
  QVERIFY(WaitForEngineIdle());
  QCOMPARE(Control<QLabel>(main, "ConsoleMSGLabel")->text(), QString("Disconnected."));
  QVERIFY(std::filesystem::file_size(f.home / ("rec/" + StreamClient.FirstFileName.Get())) > 0);
  QVERIFY(!timer->isActive());
  QVERIFY(Settings.ScheduledRun);
  QTest::qWait(700);
  QCOMPARE(server.ConnectionCount(), 1);
}

void SchedulerTest::DailyScheduleArmsItselfAgain() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  IcyServer server(SongStation());

  // Another date: a daily schedule fires all the same, and with a length
  // that ends within the start minute it starts again at once.
  ScheduleNow(Address(server), true, 12);
  main.ApplySettings();
  QTRY_COMPARE_WITH_TIMEOUT(server.ConnectionCount(), 1, 5000);
  QTRY_VERIFY_WITH_TIMEOUT(server.ConnectionCount() >= 2, 10000);

  Settings.UseScheduler = false;
  main.ApplySettings();
  main.DisconnectClick();
  QVERIFY(WaitForEngineIdle());
  QVERIFY(!Control<QTimer>(main, "SchedulderTimer")->isActive());
}

void SchedulerTest::StartWaitsForTheFinishingRecording() {
  ProgramFixture f("[Main Settings]\r\nLanguage=English\r\nMax Recents=5\r\nCreate Songlist=1\r\n[ShoutCast]\r\n"
                "Address List=\r\n");
  TMainFRM& main = f.Main();
  IcyServer first(SongStation());
  IcyServer scheduled(SongStation());
  auto* address = Control<QComboBox>(main, "AddressCB");
  address->setEditText(Address(first));
  QTest::mouseClick(Control<QPushButton>(main, "StartBtn"), Qt::LeftButton);
  QVERIFY(mainwindow::WaitForSongs(first, 1));

  ScheduleNow(Address(scheduled), false, 3);
  main.SchedulderTimerTimer();
  // The running recording was stopped and is finishing: the start waits.
  QCOMPARE(Control<QLabel>(main, "ConsoleMSGLabel")->text(), QString("Disconnected."));
  QVERIFY(RecordingActive());
  QVERIFY(!Settings.ScheduledRun);
  QVERIFY(!Control<QTimer>(main, "SchedulderTimer")->isActive());
  QCOMPARE(address->currentText(), Address(first));
  const std::string firstFile = StreamClient.FirstFileName;

  // Once it has finished, with its song list written, the scheduled one starts.
  QTRY_COMPARE_WITH_TIMEOUT(scheduled.ConnectionCount(), 1, 10000);
  QVERIFY(Settings.ScheduledRun);
  QCOMPARE(address->currentText(), Address(scheduled));
  QVERIFY(Control<QTimer>(main, "GetQuickInfoTimer")->isActive());
  QVERIFY(std::filesystem::exists(f.home / ("rec/" + firstFile + ".txt")));
  QCOMPARE(first.ConnectionCount(), 1);
  main.DisconnectClick();
  QVERIFY(WaitForEngineIdle());
}

void SchedulerTest::BlankOrBadAddressDisarms() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  auto* timer = Control<QTimer>(main, "SchedulderTimer");

  // A blank address switches the scheduler off and forgets the scheduled run.
  ScheduleNow("  ", false, 3);
  Settings.ScheduledRun = true;
  main.ApplySettings();
  QVERIFY(timer->isActive());
  QTRY_VERIFY(!timer->isActive());
  QVERIFY(!Settings.ScheduledRun);

  // A port that is no number abandons the start; the scheduler is disarmed.
  ScheduleNow("127.0.0.1:/live", false, 3);
  main.ApplySettings();
  QTRY_VERIFY(!timer->isActive());
  QVERIFY(!RecordingActive());
  QVERIFY(!Settings.ScheduledRun);
  QCOMPARE(Control<QComboBox>(main, "AddressCB")->currentText(), QString("127.0.0.1:/live"));
}

QTEST_MAIN(SchedulerTest)
#include "scheduler_test.moc"
