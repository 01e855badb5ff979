#pragma once
// What the windows ask of the desktop and the system: opening files and web
// addresses, the volume that holds a folder, the folder picker and message
// boxes. Tests replace it, so that nothing blocks on a dialog and a volume
// can be made as full as a test needs.

#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

class QSystemTrayIcon;
class QWidget;

struct VolumeInfo {
  QString mountPoint;        // the root of the volume, shown where a drive would be
  uint64_t totalBytes = 0;   // may be 0 on pseudo file systems
  uint64_t freeBytes = 0;    // available to the user
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens a file or web address in the desktop's default program; false when
  // nothing could open it.
  virtual bool OpenUrl(const QUrl& url);
  // The volume that holds `path`; none when the path cannot be reached.
  virtual std::optional<VolumeInfo> Volume(const QString& path);
  // The folder picker; none when the user picked nothing.
  virtual std::optional<QString> PickFolder(QWidget* parent, const QString& title, const QString& start);
  // A modal message box with an OK button.
  virtual void ShowMessage(QWidget* parent, const QString& text);
  // The desktop shows tray icons (many desktops and bare X servers do not).
  virtual bool SystemTrayAvailable();
  // The user's music folder (XDG's, as the desktop names it); empty when
  // there is none.
  virtual QString MusicFolder();
  // A desktop notification from the tray icon `icon`.
  virtual void Notify(QSystemTrayIcon& icon, const QString& title, const QString& text);
};

Desktop& TheDesktop();
// Installs a replacement; none puts the real desktop back.
void SetDesktopForTesting(Desktop* desktop);
