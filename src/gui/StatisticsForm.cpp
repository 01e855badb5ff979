#include "StatisticsForm.h"

TStatisticsFRM::TStatisticsFRM(QWidget* parent) : QDialog(parent) {
  setObjectName("TStatisticsFRM");
  setWindowTitle("Statistics");
}
