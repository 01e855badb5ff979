#include "SettingBinding.h"

#include "text/TextUtil.h"

SettingBinding SettingBinding::Check(QAbstractButton* box, Flag setting) {
  return {box, [box, setting] { box->setChecked(Settings.*setting); },
          [box, setting] { Settings.*setting = box->isChecked(); }};
}

SettingBinding SettingBinding::Choice(QAbstractButton* on, QAbstractButton* off, Flag setting, bool writtenAtOnce) {
  std::function<void()> save;
  if (!writtenAtOnce) save = [on, setting] { Settings.*setting = on->isChecked(); };
  return {on, [on, off, setting] { (Settings.*setting ? on : off)->setChecked(true); }, std::move(save)};
}

SettingBinding SettingBinding::Count(QSpinBox* box, Number setting, int32_t unit) {
  return {box, [box, setting, unit] { box->setValue((Settings.*setting) / unit); },
          [box, setting, unit] { Settings.*setting = box->value() * unit; }};
}

SettingBinding SettingBinding::Position(QAbstractSlider* slider, Number setting) {
  return {slider, [slider, setting] { slider->setValue(Settings.*setting); },
          [slider, setting] { Settings.*setting = slider->value(); }};
}

SettingBinding SettingBinding::Text(QLineEdit* box, Words setting) {
  return {box, [box, setting] { box->setText(QString::fromStdString((Settings.*setting).Get())); },
          [box, setting] { Settings.*setting = Trim(box->text().toStdString()); }};
}
