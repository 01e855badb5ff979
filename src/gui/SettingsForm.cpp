#include "SettingsForm.h"

#include "MainForm.h"

TSettingsFRM::TSettingsFRM(TMainFRM* main) : QDialog(main) { setObjectName("TSettingsFRM"); }

void RunSettingsDialog(TMainFRM* main) {
  TSettingsFRM dialog(main);
  dialog.exec();
}
