#include "GuiFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <filesystem>

#include "actions/RecorderActions.h"
#include "config/Settings.h"
#include "frontend/Worker.h"

bool StubDesktop::OpenUrl(const QUrl& url) {
  opened.push_back(url);
  return true;
}

std::optional<VolumeInfo> StubDesktop::Volume(const QString& path) {
  if (volume) return *volume;
  return Desktop::Volume(path);
}

std::optional<QString> StubDesktop::PickFolder(QWidget*, const QString&, const QString&) {
  ++folderPicks;
  return pickedFolder;
}

void StubDesktop::ShowMessage(QWidget*, const QString& text) { messages.push_back(text); }

TestHome::TestHome(std::optional<std::string> settings) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ / "System");
  fs::copy(std::string(AWB_BINARY_DIR) + "/bin/System/Languages", dir_ / "System/Languages",
           fs::copy_options::recursive);
  fs::copy_file(std::string(AWB_BINARY_DIR) + "/bin/System/License.txt", dir_ / "System/License.txt");
  fs::create_directories(dir_ / "rec");
  if (settings) WriteTestFile(dir_ / "System/settings.ini", *settings);
}

std::string TestHome::DefaultSettings() {
  return "[Main Settings]\r\nLanguage=English\r\nMax Recents=5\r\nText Speed=50\r\nScroller Wait=1\r\n"
         "Browser Refresh=0\r\n[ShoutCast]\r\nAddress List=\r\n";
}

ModalCloser::ModalCloser() {
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    seen.push_back(modal->objectName());
    if (onModal) onModal(modal);
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  });
  timer_.start();
}

TestProgram::TestProgram(const TestHome& home) {
  ResetSettingsToStartup();
  program_.emplace(home.Path());
  if (Settings.DestinationFolder.Get() == home.Path()) Settings.DestinationFolder = home / "rec";
}

TestProgram::~TestProgram() {
  program_.reset();
  ReopenEngineForTesting();
}

ProgramFixture::ProgramFixture(std::optional<std::string> settings, bool closeModals)
    : home(std::move(settings)), modals(closeModals ? std::make_unique<ModalCloser>() : nullptr), program(home) {}

bool WaitForEngineIdle(int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (RecorderBusy() || RunningWorkers() > 0) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}
