#pragma once
// The frameless windows' own chrome: flat buttons with hover and pressed
// states, the strip by which a window is dragged, the snapping of the
// program's windows to each other and to the screen's edges, and the base
// class that paints the skin.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

// A flat button of the program's look. A glyph button shows a small drawn
// sign instead of text (the about, minimise and close buttons).
class FlatButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Kind { Normal, Accent, About, Minimize, Close };
  FlatButton(const QString& objectName, Kind kind, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Kind kind_;
  bool hovered_ = false;
};

// A strip across the top of a window: pressing a mouse button on it moves the
// window, as if its title bar had been grabbed. Where the window system
// refuses to move it, the strip moves the window itself. Screen readers read
// it as the window's title.
class DragStrip : public QLabel {
  Q_OBJECT
 public:
  DragStrip(const QString& objectName, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool manual_ = false;
  QPoint grab_;  // the press position within the window
};

// Windows of the program that snap to each other and to the screen's edges
// when they are dragged near them.
class WindowSnapper : public QObject {
  Q_OBJECT
 public:
  static WindowSnapper& Instance();
  void Add(QWidget* window);
  // Where a window moved to `position` ends up: within kDistance of an edge
  // of the screen or of another visible window of the program, it lines up
  // with it.
  QPoint Snapped(const QWidget* window, QPoint position) const;

  static constexpr int kDistance = 12;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowSnapper();
  QList<QPointer<QWidget>> windows_;
  QPointer<QWidget> moving_;
  QTimer settle_;
  bool snapping_ = false;
};

// A frameless window of the program: paints the skin and its title strip.
class SkinnedWindow : public QWidget {
  Q_OBJECT
 public:
  SkinnedWindow(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
};

// A label shown as a value on a dark display panel, or as its caption.
QLabel* DisplayLabel(const QString& objectName, QWidget* parent, bool caption);
