#pragma once
// The about window.

#include <QDialog>

class TAboutFRM : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutFRM(QWidget* parent);
};
