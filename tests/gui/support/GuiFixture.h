#pragma once
// What the window tests share: a desktop that records what the program asks
// of it instead of opening dialogs, a program folder of its own with the
// built language files, the program as start-up makes it, and the three
// together as one fixture (ProgramFixture), which most tests begin with.

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DesktopProgram.h"
#include "Desktop.h"
#include "TempDir.h"

class StubDesktop : public Desktop {
 public:
  std::vector<QUrl> opened;
  std::vector<QString> messages;
  // Unset: the real volume of the path.
  std::optional<std::optional<VolumeInfo>> volume;
  // What the folder picker returns.
  std::optional<QString> pickedFolder;
  int folderPicks = 0;
  // Whether the desktop shows tray icons (the offscreen platform has none).
  bool trayAvailable = false;
  // The user's music folder; none unless a test gives one (the save folder
  // is then the program's, which the test program turns into its "rec").
  QString musicFolder;
  // The notifications shown, title and text.
  std::vector<std::pair<QString, QString>> notifications;

  StubDesktop() { SetDesktopForTesting(this); }
  ~StubDesktop() override { SetDesktopForTesting(nullptr); }

  bool OpenUrl(const QUrl& url) override;
  std::optional<VolumeInfo> Volume(const QString& path) override;
  std::optional<QString> PickFolder(QWidget* parent, const QString& title, const QString& start) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool SystemTrayAvailable() override { return trayAvailable; }
  QString MusicFolder() override { return musicFolder; }
  void Notify(QSystemTrayIcon&, const QString& title, const QString& text) override {
    notifications.emplace_back(title, text);
  }
};

// A program folder: System/Languages as built, and a settings file unless
// `settings` is nothing (a first start).
class TestHome {
 public:
  explicit TestHome(std::optional<std::string> settings = DefaultSettings());
  const std::string& Path() const { return dir_.Path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  // Settings for tests: an English program saving into the folder's "rec".
  static std::string DefaultSettings();

 private:
  TempDir dir_;
};

// Closes every modal window that opens while it lives (the settings dialog,
// message boxes), after noting its object name, so that a test goes on past
// a modal loop.
class ModalCloser {
 public:
  ModalCloser();
  QStringList seen;
  std::function<void(QWidget*)> onModal;

 private:
  QTimer timer_;
};

// The program started in a folder, from the settings as they are at start-up;
// the tests' recordings go into the folder's "rec" unless the settings name
// another. Destroying it shuts the engine down as quitting does, and lets it
// start again for the next test.
class TestProgram {
 public:
  explicit TestProgram(const TestHome& home);
  ~TestProgram();

  TMainFRM& Main() { return program_->Main(); }
  TShoutCastFRM& Directory() { return program_->Directory(); }
  TSongListFRM& SongList() { return program_->SongList(); }
  TRadioBrowserFRM& RadioBrowser() { return program_->RadioBrowser(); }
  QtFrontEnd& FrontEnd() { return program_->FrontEnd(); }

 private:
  std::optional<DesktopProgram> program_;
};

// The start of most window tests: a program folder with `settings` (none: a
// first start), the stub desktop, and the program started there; with
// `closeModals`, a ModalCloser from before the start on.
class ProgramFixture {
 public:
  explicit ProgramFixture(std::optional<std::string> settings = TestHome::DefaultSettings(), bool closeModals = false);

  TestHome home;
  StubDesktop desktop;
  std::unique_ptr<ModalCloser> modals;  // when asked for
  TestProgram program;

  TMainFRM& Main() { return program.Main(); }
  TShoutCastFRM& Directory() { return program.Directory(); }
  TSongListFRM& SongList() { return program.SongList(); }
  TRadioBrowserFRM& RadioBrowser() { return program.RadioBrowser(); }
};

// The engine idle and every worker joined, serving the event loop meanwhile.
bool WaitForEngineIdle(int limitMs = 20000);
