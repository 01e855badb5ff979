#pragma once
// A control of the settings dialog bound to its field of Settings, both
// ways: Load shows the setting in the control, Save takes the control's value
// into the setting. The dialog keeps one such row for each of its plain
// controls and walks the rows when it opens and when it saves, so that both
// directions come from one line per setting.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QSpinBox>
#include <cstdint>
#include <functional>

#include "config/Settings.h"

class SettingBinding {
 public:
  using Flag = Guarded<bool> TSettings::*;
  using Number = Guarded<int32_t> TSettings::*;
  using Words = GuardedString TSettings::*;

  // A check box: checked while the setting is on.
  static SettingBinding Check(QAbstractButton* box, Flag setting);
  // Two radio buttons: `on` checked while the setting is on, `off` while it
  // is off. With `writtenAtOnce`, the buttons' own handlers keep the setting
  // as they change, and Save leaves it alone.
  static SettingBinding Choice(QAbstractButton* on, QAbstractButton* off, Flag setting, bool writtenAtOnce = false);
  // A number box showing the setting in units of `unit` (the setting in
  // milliseconds, the box in seconds: 1000).
  static SettingBinding Count(QSpinBox* box, Number setting, int32_t unit = 1);
  // A slider's position.
  static SettingBinding Position(QAbstractSlider* slider, Number setting);
  // A text box's text, trimmed when it is saved.
  static SettingBinding Text(QLineEdit* box, Words setting);

  QWidget* Control() const { return control_; }
  void Load() const { load_(); }
  void Save() const {
    if (save_) save_();
  }

 private:
  SettingBinding(QWidget* control, std::function<void()> load, std::function<void()> save)
      : control_(control), load_(std::move(load)), save_(std::move(save)) {}

  QWidget* control_;
  std::function<void()> load_;
  std::function<void()> save_;  // none when the setting is written as it changes
};
