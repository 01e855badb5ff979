#pragma once
// What the window tests share: a desktop that records what the program asks
// of it instead of opening dialogs, a program folder of its own with the
// built language files, and the program's long-lived windows as start-up
// creates them.

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Desktop.h"
#include "MainForm.h"
#include "QtFrontEnd.h"
#include "ShoutCastForm.h"
#include "SongListForm.h"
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

  StubDesktop() { SetDesktopForTesting(this); }
  ~StubDesktop() override { SetDesktopForTesting(nullptr); }

  bool OpenUrl(const QUrl& url) override;
  std::optional<VolumeInfo> Volume(const QString& path) override;
  std::optional<QString> PickFolder(QWidget* parent, const QString& title, const QString& start) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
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

// The program as start-up leaves it: the front end, then the main window,
// the directory window and the ripped-songs window. Destroying it shuts the
// engine down as quitting does.
class TestProgram {
 public:
  explicit TestProgram(const TestHome& home);
  ~TestProgram();

  TMainFRM& Main() { return *main_; }
  QtFrontEnd& FrontEnd() { return frontEnd_; }

 private:
  QtFrontEnd frontEnd_;
  std::unique_ptr<TMainFRM> main_;
  std::unique_ptr<TShoutCastFRM> directory_;
  std::unique_ptr<TSongListFRM> songList_;
};

// The engine idle and every worker joined, serving the event loop meanwhile.
bool WaitForEngineIdle(int limitMs = 20000);
