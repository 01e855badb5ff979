// The drive view's pie left out: a blank panel in its place. Linked into
// airwavebottler-nopie instead of the real pie, so that the benchmark can
// weigh the idle program without Qt Charts.

#include <QWidget>

#include "DrivePie.h"

QWidget* CreateDrivePie(QWidget* parent, const QString& objectName, const QString&) {
  auto* blank = new QWidget(parent);
  blank->setObjectName(objectName);
  return blank;
}

void ShowDriveShares(QWidget*, const std::optional<PieShares>&) {}
