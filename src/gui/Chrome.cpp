#include "Chrome.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include "Look.h"

FlatButton::FlatButton(const QString& objectName, Kind kind, QWidget* parent)
    : QPushButton(parent), kind_(kind) {
  setObjectName(objectName);
  setFlat(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
  // Enter presses the focused button, as Space does.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void FlatButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QPushButton::enterEvent(event);
}

void FlatButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QPushButton::leaveEvent(event);
}

void FlatButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool accent = kind_ == Kind::Accent;
  const bool pressed = isDown();
  QColor face = accent ? look::kAccent : look::kButton;
  if (!isEnabled())
    face = face.darker(130);
  else if (pressed)
    face = accent ? look::kAccentPressed : look::kButtonPressed;
  else if (hovered_)
    face = accent ? look::kAccentHover : look::kButtonHover;
  const bool glyph = kind_ == Kind::About || kind_ == Kind::Minimize || kind_ == Kind::Close;
  if (glyph && !hovered_ && !pressed) face = Qt::transparent;
  if (glyph && kind_ == Kind::Close && (hovered_ || pressed)) face = pressed ? look::kAccentPressed : look::kAccent;

  QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(glyph && face == Qt::transparent ? Qt::NoPen : QPen(look::kEdge));
  painter.setBrush(face);
  painter.drawRoundedRect(box, 3, 3);
  if (hasFocus()) {
    painter.setPen(QPen(look::kFocus, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
  }

  painter.setPen(QPen(isEnabled() ? look::kText : look::kMutedText, 1.6, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = box.center();
  const qreal r = std::min(box.width(), box.height()) * 0.24;
  switch (kind_) {
    case Kind::About:
      painter.drawEllipse(c, r * 1.5, r * 1.5);
      painter.drawLine(QPointF(c.x(), c.y() - r * 0.1), QPointF(c.x(), c.y() + r * 0.8));
      painter.drawPoint(QPointF(c.x(), c.y() - r * 0.7));
      break;
    case Kind::Minimize:
      painter.drawLine(QPointF(c.x() - r, c.y() + r * 0.6), QPointF(c.x() + r, c.y() + r * 0.6));
      break;
    case Kind::Close:
      painter.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
      painter.drawLine(QPointF(c.x() + r, c.y() - r), QPointF(c.x() - r, c.y() + r));
      break;
    default: {
      QFont font = painter.font();
      font.setBold(accent);
      painter.setFont(font);
      painter.drawText(rect(), Qt::AlignCenter, text());
    }
  }
}

namespace {

// A skinned window is a frame to screen readers, as a framed one is (a plain
// QWidget would be read as a filler), and its drag strip is its title bar,
// named by the window's title rather than read as a blank label.
class DragStripAccessible : public QAccessibleWidget {
 public:
  explicit DragStripAccessible(QWidget* strip) : QAccessibleWidget(strip, QAccessible::TitleBar) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return widget()->window()->windowTitle();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* ChromeAccessible(const QString&, QObject* object) {
  if (auto* window = qobject_cast<SkinnedWindow*>(object)) return new QAccessibleWidget(window, QAccessible::Window);
  if (auto* strip = qobject_cast<DragStrip*>(object)) return new DragStripAccessible(strip);
  return nullptr;
}

void InstallChromeAccessible() {
  static const bool installed = (QAccessible::installFactory(ChromeAccessible), true);
  (void)installed;
}

}  // namespace

DragStrip::DragStrip(const QString& objectName, QWidget* parent) : QLabel(" ", parent) {
  setObjectName(objectName);
  setCursor(Qt::SizeAllCursor);
  InstallChromeAccessible();
}

void DragStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QWidget* top = window();
  grab_ = event->globalPosition().toPoint() - top->frameGeometry().topLeft();
  QWindow* handle = top->windowHandle();
  manual_ = !(handle && handle->startSystemMove());
}

void DragStrip::mouseMoveEvent(QMouseEvent* event) {
  if (!manual_) return;
  QWidget* top = window();
  top->move(WindowSnapper::Instance().Snapped(top, event->globalPosition().toPoint() - grab_));
}

void DragStrip::mouseReleaseEvent(QMouseEvent*) { manual_ = false; }

WindowSnapper& WindowSnapper::Instance() {
  static WindowSnapper* snapper = new WindowSnapper();
  return *snapper;
}

WindowSnapper::WindowSnapper() {
  // A move by the window system reports only positions: the window lines up
  // once it has rested for a moment.
  settle_.setSingleShot(true);
  settle_.setInterval(150);
  connect(&settle_, &QTimer::timeout, this, [this] {
    if (!moving_) return;
    QPoint snapped = Snapped(moving_, moving_->pos());
    if (snapped != moving_->pos()) {
      snapping_ = true;
      moving_->move(snapped);
      snapping_ = false;
    }
  });
}

void WindowSnapper::Add(QWidget* window) {
  windows_.append(window);
  window->installEventFilter(this);
}

bool WindowSnapper::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Move && !snapping_) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && window->isVisible() && QGuiApplication::mouseButtons() == Qt::NoButton) {
      moving_ = window;
      settle_.start();
    }
  }
  return false;
}

QPoint WindowSnapper::Snapped(const QWidget* window, QPoint position) const {
  const QSize size = window->frameGeometry().size();
  QRect moved(position, size);
  QList<QRect> targets;
  if (QScreen* screen = window->screen()) targets.append(screen->availableGeometry());
  QList<QRect> others;
  for (const QPointer<QWidget>& other : windows_)
    if (other && other != window && other->isVisible()) others.append(other->frameGeometry());

  auto nearest = [](int value, const QList<int>& candidates) {
    int best = value;
    int distance = kDistance + 1;
    for (int candidate : candidates)
      if (std::abs(candidate - value) < distance) {
        distance = std::abs(candidate - value);
        best = candidate;
      }
    return best;
  };
  QList<int> xs, ys;
  for (const QRect& screen : targets) {
    xs << screen.left() << screen.right() + 1 - size.width();
    ys << screen.top() << screen.bottom() + 1 - size.height();
  }
  for (const QRect& other : others) {
    // Side by side, or lined up along an edge.
    xs << other.right() + 1 << other.left() - size.width() << other.left() << other.right() + 1 - size.width();
    ys << other.bottom() + 1 << other.top() - size.height() << other.top() << other.bottom() + 1 - size.height();
  }
  return {nearest(moved.left(), xs), nearest(moved.top(), ys)};
}

SkinnedWindow::SkinnedWindow(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window | Qt::FramelessWindowHint), title_(title) {
  InstallChromeAccessible();
  look::Apply(this);
}

void SkinnedWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  look::PaintSkin(painter, rect(), title_);
}

QLabel* DisplayLabel(const QString& objectName, QWidget* parent, bool caption) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setProperty(caption ? "displayCaption" : "display", true);
  return label;
}
