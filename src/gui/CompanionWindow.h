#pragma once
// A long-lived window that the main window opens and closes with a button of
// its own and takes along when it goes to the tray and comes back: the
// ripped-songs window and the directory window. The window remembers whether
// the user opened it; its own close button and the main window's button make
// it forget, going to the tray with the main window does not.

#include <QPoint>
#include <optional>

#include "Chrome.h"

class CompanionWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  using SkinnedWindow::SkinnedWindow;

  // Opened with the main window's button and not closed since.
  bool Opened() const { return opened_; }

  // The main window's button: closes the window when it is open, else shows
  // it, at `place` when one is given (else where it stands).
  void Toggle(std::optional<QPoint> place = std::nullopt);
  // Hides the window and forgets that it was opened.
  void Close();
  // With the main window: hidden to the tray, and shown again when it was open.
  void HideAlong();
  void ShowAlong();

 private:
  bool opened_ = false;
};
