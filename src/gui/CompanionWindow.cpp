#include "CompanionWindow.h"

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
