#include "config/Settings.h"

#include "text/TextUtil.h"

TSettings Settings;
TStringArray AddressList;
GuardedString ProgramFolder;
Guarded<bool> LanguageError;

void SetLanguageName(std::string_view name) {
  Settings.Language = CutUtf8(name, kLanguageNameMax);
}

void ResetSettingsToStartup() {
  Settings = TSettings{};
  Settings.Language = "English";
  Settings.NotifyRecordingEnd = true;
  Settings.CountStationClicks = true;
  Settings.HideBrokenStations = true;
  AddressList.clear();
  LanguageError = false;
}
