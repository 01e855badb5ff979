#pragma once
// A statistics window.

#include <QDialog>

class TStatisticsFRM : public QDialog {
  Q_OBJECT
 public:
  explicit TStatisticsFRM(QWidget* parent);
};
