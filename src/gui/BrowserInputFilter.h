#pragma once
// Inside the directory's browser, Ctrl+N (a new browser window), F1, the right
// mouse button and the context menu do nothing. Installed on the browser's
// view and on the widget that takes its input; keys elsewhere in the program
// are untouched.

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>

class BrowserInputFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride: {
        const auto* key = static_cast<QKeyEvent*>(event);
        return key->key() == Qt::Key_F1 || (key->key() == Qt::Key_N && (key->modifiers() & Qt::ControlModifier));
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
      case QEvent::ContextMenu:
        return true;
      default:
        return false;
    }
  }
};
