#pragma once
// The drive view's pie: the used share in blue, the free share in fuchsia,
// labelled "Free Space". Drawn by Qt Charts; the dialog reaches it only
// through these functions, so that nothing else depends on the chart.

#include <QColor>
#include <QString>
#include <optional>

#include "display/DriveView.h"

class QWidget;

inline const QColor kUsedShareColor{0x00, 0x00, 0xFF};
inline const QColor kFreeShareColor{0xFF, 0x00, 0xFF};

// An empty pie chart without title, legend, axes or frame, as a child of
// `parent`; its one series is named `seriesName`.
QWidget* CreateDrivePie(QWidget* parent, const QString& objectName, const QString& seriesName);

// Shows the used and then the free share; none leaves the pie empty.
void ShowDriveShares(QWidget* pie, const std::optional<PieShares>& shares);
