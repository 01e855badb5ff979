#pragma once
// The program's tray icon and its menu ("Hide", "Show", a separator, "Exit"):
// the icon is one of the tray icons, its hint the program's state. The main
// window owns it and binds the menu's entries and the icon's clicks to its
// handlers; the menu offers "Hide" while the window is shown and "Show" while
// it is in the tray.

#include <QAction>
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <string>

class ProgramTray : public QObject {
  Q_OBJECT
 public:
  ProgramTray(QWidget* window, const QList<QIcon>& icons);

  // By their names in the design where they have one of their role; the
  // design's names are their object names.
  QSystemTrayIcon* Icon;   // "TrayIcon1"
  QMenu* Menu;             // "PopupMenu1"
  QAction* Hide1;
  QAction* Show1;
  QAction* Separator;      // "N1"
  QAction* Exit1;

  // Shows icon number `index` of the tray icons (pulled into their range).
  void ShowIcon(int index);
  // The hint as the desktop shows it (CR LF as line breaks, cut to its limit).
  void SetHint(const std::string& hint);
  // The menu offers "Show" (the window is in the tray) or "Hide".
  void OfferShow(bool show);
  void PopUpMenu();
  // A desktop notification from the icon.
  void Notify(const std::string& title, const std::string& text);

 signals:
  void Clicked();
  void DoubleClicked();

 private:
  const QList<QIcon>& icons_;
};
