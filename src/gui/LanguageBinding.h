#pragma once
// Applies a language section to a window by its controls' object names:
// captions of labels, buttons, groups and menu entries (a label's caption
// also names the control it labels, for screen readers); hints as tool tips
// (and, for buttons that show no text, as their accessible names); the
// window's title; the items of its page tree ("TreeView1").

#include "config/LanguageFile.h"

class QWidget;

class WidgetLanguageWindow : public LanguageWindow {
 public:
  explicit WidgetLanguageWindow(QWidget* window) : window_(window) {}

  void SetCaption(std::string_view control, const std::string& text) override;
  void SetHint(std::string_view control, const std::string& text) override;
  void SetTitle(const std::string& text) override;
  void SetTreeItem(int index, const std::string& text) override;

 private:
  QWidget* window_;
};
