#include "DialogControls.h"

#include <QComboBox>
#include <algorithm>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSpinBox>

NumberBox::NumberBox(const QString& objectName, int minimum, int maximum, QWidget* parent) : QSpinBox(parent) {
  setObjectName(objectName);
  setRange(minimum, maximum);
  setAccelerated(true);
}

void NumberBox::PullIn() {
  // In the box's own locale, whose digits need not be ASCII (Arabic, Persian,
  // Bengali), and in ASCII digits, which a user may type anywhere.
  bool isNumber = false;
  int typed = locale().toInt(cleanText(), &isNumber);
  if (!isNumber) typed = cleanText().toInt(&isNumber);
  setValue(isNumber ? typed : minimum());
  // setValue leaves a text alone that already reads as the value.
  lineEdit()->setText(textFromValue(value()));
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
  PullIn();
  QSpinBox::focusOutEvent(event);
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) PullIn();
  QSpinBox::keyPressEvent(event);
}

void NumberBox::paintEvent(QPaintEvent* event) {
  QSpinBox::paintEvent(event);
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const StepEnabled steps = stepEnabled();
  auto arrow = [&](QStyle::SubControl control, bool up, bool enabled) {
    const QRectF button = style()->subControlRect(QStyle::CC_SpinBox, &option, control, this);
    const QPointF c = button.center();
    const qreal half = std::min(button.width(), button.height() * 2) * 0.22;
    const qreal rise = up ? -half / 2 : half / 2;
    QPainterPath path;
    path.moveTo(c.x() - half, c.y() - rise);
    path.lineTo(c.x() + half, c.y() - rise);
    path.lineTo(c.x(), c.y() + rise);
    path.closeSubpath();
    painter.setBrush(enabled && isEnabled() ? QColor(0x17, 0x22, 0x2D) : QColor(0x9A, 0xA8, 0xB4));
    painter.drawPath(path);
  };
  arrow(QStyle::SC_SpinBoxUp, true, steps & StepUpEnabled);
  arrow(QStyle::SC_SpinBoxDown, false, steps & StepDownEnabled);
}

ElidingLabel::ElidingLabel(const QString& objectName, const QString& text, QWidget* parent) : QLabel(parent) {
  setObjectName(objectName);
  SetFullText(text);
}

void ElidingLabel::SetFullText(const QString& text) {
  setText(text);
  setToolTip(text);
}

QSize ElidingLabel::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("/…/")), QLabel::minimumSizeHint().height());
}

void ElidingLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
  style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                        foregroundRole());
}

void ForgetChoiceWhenEdited(QComboBox* box) {
  QObject::connect(box->lineEdit(), &QLineEdit::textEdited, box, [box](const QString& text) {
    if (box->currentIndex() < 0) return;
    // Unchoosing the entry empties the text; the user's text and cursor come back.
    const int cursor = box->lineEdit()->cursorPosition();
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(-1);
    box->setEditText(text);
    box->lineEdit()->setCursorPosition(cursor);
  });
}
