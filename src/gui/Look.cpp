#include "Look.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>
#include <cmath>

#include "Artwork.h"

namespace look {

void PaintSkin(QPainter& painter, const QRect& rect, const QString& title) {
  painter.save();
  QLinearGradient face(rect.topLeft(), rect.bottomLeft());
  face.setColorAt(0, kSkinTop);
  face.setColorAt(1, kSkinBottom);
  painter.fillRect(rect, face);
  if (!title.isEmpty()) {
    QRect strip(rect.left(), rect.top(), rect.width(), kStripHeight);
    QLinearGradient band(strip.topLeft(), strip.bottomLeft());
    band.setColorAt(0, kStrip.lighter(112));
    band.setColorAt(1, kStrip);
    painter.fillRect(strip, band);
    painter.setPen(kEdge);
    painter.drawLine(strip.bottomLeft(), strip.bottomRight());
    const int iconSize = 14;
    ProgramIcon().paint(&painter, QRect(strip.left() + 5, strip.top() + 3, iconSize, iconSize));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(kText);
    painter.drawText(strip.adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
  }
  painter.setPen(kEdge);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.restore();
}

void PaintDisplay(QPainter& painter, const QRect& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(kEdge);
  painter.setBrush(kDisplay);
  painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  painter.restore();
}

bool HasEqualAdvances(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
  if (cell <= 0) return false;
  for (char16_t c = 0x20; c < 0x7F; ++c) {
    const QChar character(c);
    if (!metrics.inFont(character) || std::abs(metrics.horizontalAdvance(character) - cell) > 0.01) return false;
  }
  return true;
}

QFont FixedPitchFont() {
  static const QFont chosen = [] {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (HasEqualAdvances(system)) return system;
    for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Noto Mono", "FreeMono"}) {
      QFont font(QString::fromLatin1(family), system.pointSize());
      font.setStyleHint(QFont::TypeWriter);
      if (QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) == 0 && HasEqualAdvances(font))
        return font;
    }
    return system;
  }();
  return chosen;
}

QFont DisplayFont(int pixelSize) {
  QFont font = FixedPitchFont();
  font.setPixelSize(pixelSize);
  return font;
}

QString StyleSheet() {
  return QStringLiteral(R"(
QLabel { color: #FFFFFF; }
QLabel[display="true"] { color: #A8E6FF; background: transparent; }
QLabel[displayCaption="true"] { color: #8FACC1; background: transparent; }
QComboBox, QLineEdit, QSpinBox {
  background: #F4F8FB; color: #17222D; border: 1px solid #3D4B59; border-radius: 3px; padding: 1px 4px;
  selection-background-color: #5E82A6;
}
QComboBox:focus, QLineEdit:focus, QSpinBox:focus { border: 1px solid #FFD266; }
QComboBox QAbstractItemView { background: #F4F8FB; color: #17222D; selection-background-color: #5E82A6; }
QToolTip { background: #17222D; color: #A8E6FF; border: 1px solid #3D4B59; }
QMessageBox { background: #F4F8FB; }
QMessageBox QLabel { color: #17222D; }
)");
}

void Apply(QWidget* window) {
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, kSkinBottom);
  palette.setColor(QPalette::WindowText, kText);
  palette.setColor(QPalette::Button, kButton);
  palette.setColor(QPalette::ButtonText, kText);
  palette.setColor(QPalette::Highlight, kButtonHover);
  palette.setColor(QPalette::ToolTipBase, kDisplay);
  palette.setColor(QPalette::ToolTipText, kDisplayText);
  window->setPalette(palette);
  window->setStyleSheet(StyleSheet());
}

}  // namespace look
