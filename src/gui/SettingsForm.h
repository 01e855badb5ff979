#pragma once
// The settings dialog.

#include <QDialog>

class TMainFRM;

class TSettingsFRM : public QDialog {
  Q_OBJECT
 public:
  explicit TSettingsFRM(TMainFRM* main);
};

// Creates the dialog, shows it modally and destroys it when it closes.
void RunSettingsDialog(TMainFRM* main);
