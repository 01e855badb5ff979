#include "CompanionWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>

void CompanionWindow::Toggle(std::optional<QPoint> place) {
  if (opened_) {
    Close();
    return;
  }
  if (place) move(*place);
  show();
  opened_ = true;
}

void CompanionWindow::Close() {
  hide();
  opened_ = false;
}

void CompanionWindow::HideAlong() {
  if (opened_) hide();
}

void CompanionWindow::ShowAlong() {
  if (opened_) show();
}

void CompanionWindow::closeEvent(QCloseEvent* event) {
  SkinnedWindow::closeEvent(event);
  if (event->isAccepted()) CloseBtnClick();
}

void CompanionWindow::keyPressEvent(QKeyEvent* event) {
  // Also a key that the directory's page left unhandled, which its browser hands on here.
  if (event->key() == Qt::Key_Escape) {
    CloseBtnClick();
    return;
  }
  SkinnedWindow::keyPressEvent(event);
}
