#include "LanguageBinding.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>
#include <QWidget>
#include <stdexcept>

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// A control the window does not have is an error: loading ends there, as
// it does when a text cannot be applied.
QObject* Control(QWidget* window, std::string_view name) {
  QObject* control = window->findChild<QObject*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  if (!control) throw std::runtime_error("no control " + std::string(name));
  return control;
}

QString AccessibleCaption(QString caption) {
  caption.remove('&');
  caption = caption.trimmed();
  while (caption.endsWith(':')) caption.chop(1);
  return caption.trimmed();
}

}  // namespace

void WidgetLanguageWindow::SetCaption(std::string_view control, const std::string& text) {
  QObject* object = Control(window_, control);
  if (auto* label = qobject_cast<QLabel*>(object)) {
    label->setText(Text(text));
    // A control that a label captions is named by it ("Address:" names the
    // address box "Address").
    if (QWidget* buddy = label->buddy(); buddy && buddy->focusPolicy() != Qt::NoFocus)
      buddy->setAccessibleName(AccessibleCaption(Text(text)));
  } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    button->setText(Text(text));
  } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
    group->setTitle(Text(text));
  } else if (auto* action = qobject_cast<QAction*>(object)) {
    action->setText(Text(text));
  } else {
    throw std::runtime_error("control " + std::string(control) + " has no caption");
  }
}

void WidgetLanguageWindow::SetHint(std::string_view control, const std::string& text) {
  QObject* object = Control(window_, control);
  if (auto* widget = qobject_cast<QWidget*>(object)) {
    widget->setToolTip(Text(text));
    // A button that shows only a picture is named by its hint.
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->text().isEmpty())
      button->setAccessibleName(Text(text));
  } else if (auto* action = qobject_cast<QAction*>(object)) {
    action->setToolTip(Text(text));
  }
}

void WidgetLanguageWindow::SetTitle(const std::string& text) { window_->setWindowTitle(Text(text)); }

void WidgetLanguageWindow::SetTreeItem(int index, const std::string& text) {
  auto* tree = window_->findChild<QTreeWidget*>("TreeView1");
  if (!tree || index < 0 || index >= tree->topLevelItemCount()) throw std::runtime_error("no tree item");
  tree->topLevelItem(index)->setText(0, Text(text));
}
