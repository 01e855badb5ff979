// The main window driven through its controls, found by their names, against
// the project's ICY test server.

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "GuiFixture.h"
#include "IcyServer.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"

using station::IcyServer;
using station::IcyServerOptions;

namespace {

constexpr int kMetaint = 1000;

IcyServerOptions Station() {
  IcyServerOptions options;
  options.headers = {"icy-name:Window Radio", "icy-br:128", "content-type:audio/mpeg",
                     "icy-metaint:" + std::to_string(kMetaint)};
  options.metaInterval = kMetaint;
  options.bytesPerSecond = 50000;
  options.metadata = [](uint64_t block) -> std::string {
    return block < 2 ? "" : "StreamTitle='Song " + std::to_string(block / 10) + "';";
  };
  return options;
}

QString Address(const IcyServer& server) { return QString("127.0.0.1:%1/").arg(server.Port()); }

template <typename T>
T* Control(QWidget& window, const char* name) {
  T* control = window.findChild<T*>(name);
  if (!control) qFatal("no control %s", name);
  return control;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void StartAndStopThroughTheButtons();
};

void MainWindowTest::StartAndStopThroughTheButtons() {
  TestHome home;
  StubDesktop desktop;
  TestProgram program(home);
  TMainFRM& main = program.Main();
  IcyServer server(Station());

  auto* address = Control<QComboBox>(main, "AddressCB");
  address->setEditText(Address(server));
  QTest::mouseClick(Control<QPushButton>(main, "StartBtn"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(StreamClient.SongCount >= 1, 10000);
  QTRY_COMPARE_WITH_TIMEOUT(Control<QLabel>(main, "StreamTypeLabel")->text(), QString("MP3"), 3000);
  QCOMPARE(Control<QLabel>(main, "BitrateCaption")->text(), QString("128Kbps"));
  QVERIFY(Control<QTimer>(main, "GetQuickInfoTimer")->isActive());

  QTest::mouseClick(Control<QPushButton>(main, "StopBtn"), Qt::LeftButton);
  QCOMPARE(Control<QLabel>(main, "ConsoleMSGLabel")->text(), QString::fromStdString(Lang.Disconnected.Get()));
  QVERIFY(!Control<QTimer>(main, "GetQuickInfoTimer")->isActive());
  QVERIFY(WaitForEngineIdle());
  QCOMPARE(Control<QLabel>(main, "ConsoleMSGLabel")->text(), QString("Connection closed."));
  QVERIFY(std::filesystem::exists(home / ("rec/" + StreamClient.FirstFileName.Get())));
  // The address went to the head of the recent list.
  QCOMPARE(address->itemText(0), Address(server));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
