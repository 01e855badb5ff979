#include "ConsoleLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include "Look.h"

ConsoleLabel::ConsoleLabel(const QString& objectName, QWidget* parent) : QLabel(parent) {
  setObjectName(objectName);
  // The value colour of the display panel's labels.
  setProperty("display", true);
}

bool ConsoleLabel::event(QEvent* event) {
  const bool handled = QLabel::event(event);
  // The line lies within the flat inside of its panel (look::PaintDisplay):
  // what is behind it is the panel's face, which paintEvent fills in. The
  // style sheet's polish clears the attribute: it is set again after each.
  if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
    setAttribute(Qt::WA_OpaquePaintEvent);
  return handled;
}

void ConsoleLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) laidOut_.clear();
  QLabel::changeEvent(event);
}

const QStaticText& ConsoleLabel::LaidOut(const QString& text) {
  if (const QStaticText* known = laidOut_.object(text)) return *known;
  auto* laidOut = new QStaticText(text);
  laidOut->setTextFormat(Qt::PlainText);
  laidOut->prepare(QTransform(), font());
  laidOut_.insert(text, laidOut);
  return *laidOut;
}

void ConsoleLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), look::kDisplay);
  const QString shown = text();
  if (shown.isEmpty()) return;
  // Where the label's own painting would put a single line of plain text.
  const QStaticText& laidOut = LaidOut(shown);
  const QRectF box = contentsRect();
  const QSizeF size = laidOut.size();
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  qreal x = box.left();
  if (align & Qt::AlignRight)
    x = box.right() + 1 - size.width();
  else if (align & Qt::AlignHCenter)
    x = box.left() + (box.width() - size.width()) / 2;
  qreal y = box.top();
  if (align & Qt::AlignBottom)
    y = box.bottom() + 1 - size.height();
  else if (align & Qt::AlignVCenter)
    y = box.top() + (box.height() - size.height()) / 2;
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.drawStaticText(QPointF(x, y), laidOut);
}
