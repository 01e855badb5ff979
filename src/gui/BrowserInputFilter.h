#pragma once
// Inside the directory's browser, Ctrl+N (a new browser window), F1, the right
// mouse button and the context menu do nothing. Installed on the browser's
// view and on the widget that takes its input; keys elsewhere in the program
// are untouched. A key or a mouse button that goes through is told to
// `acted`: the user did something in the page.

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <functional>

class BrowserInputFilter : public QObject {
 public:
  explicit BrowserInputFilter(std::function<void()> acted = {}) : acted_(std::move(acted)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool dropped =
            key->key() == Qt::Key_F1 || (key->key() == Qt::Key_N && (key->modifiers() & Qt::ControlModifier));
        if (!dropped && event->type() == QEvent::KeyPress) Acted();
        return dropped;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        const bool dropped = static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        if (!dropped && event->type() == QEvent::MouseButtonPress) Acted();
        return dropped;
      }
      case QEvent::ContextMenu:
        return true;
      default:
        return false;
    }
  }

 private:
  void Acted() {
    if (acted_) acted_();
  }

  std::function<void()> acted_;
};
