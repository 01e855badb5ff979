#include "DrivePie.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>

namespace {

QPieSeries* Series(QWidget* pie) {
  auto* view = static_cast<QChartView*>(pie);
  return static_cast<QPieSeries*>(view->chart()->series().constFirst());
}

void AddSlice(QPieSeries* series, int percent, const QString& label, const QColor& color) {
  QPieSlice* slice = series->append(label, percent);
  slice->setColor(color);
  slice->setBorderColor(Qt::white);
  slice->setBorderWidth(1);
  slice->setLabelVisible(false);
}

}  // namespace

QWidget* CreateDrivePie(QWidget* parent, const QString& objectName, const QString& seriesName) {
  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setBackgroundVisible(false);
  chart->setMargins(QMargins(0, 0, 0, 0));
  chart->setBackgroundRoundness(0);
  auto* series = new QPieSeries(chart);
  series->setObjectName(seriesName);
  series->setPieSize(0.95);
  // The free share starts a little after the top, as the design's pie does.
  series->setPieStartAngle(50);
  series->setPieEndAngle(50 + 360);
  chart->addSeries(series);

  auto* view = new QChartView(chart, parent);
  view->setObjectName(objectName);
  view->setRenderHint(QPainter::Antialiasing);
  view->setFrameShape(QFrame::NoFrame);
  // It sits on the drive view's white panel.
  view->setBackgroundBrush(Qt::white);
  view->setInteractive(false);
  view->setFocusPolicy(Qt::NoFocus);
  view->viewport()->setFocusPolicy(Qt::NoFocus);
  view->setAccessibleName("Used and free space");
  return view;
}

void ShowDriveShares(QWidget* pie, const std::optional<PieShares>& shares) {
  QPieSeries* series = Series(pie);
  series->clear();
  if (!shares) {
    pie->setAccessibleDescription(QString());
    return;
  }
  AddSlice(series, shares->used, QString(), kUsedShareColor);
  AddSlice(series, shares->free, QString::fromUtf8(kFreeSpaceSliceLabel.data(), kFreeSpaceSliceLabel.size()),
           kFreeShareColor);
  pie->setAccessibleDescription(QString("%1 % used, %2 % free").arg(shares->used).arg(shares->free));
}
