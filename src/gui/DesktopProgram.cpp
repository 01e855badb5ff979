#include "DesktopProgram.h"

#include "actions/RecorderActions.h"

DesktopProgram::DesktopProgram(const std::string& home) : main_(home) {
  QObject::connect(&main_, &TMainFRM::RipListToggled, &songList_, [this](QPoint place) { songList_.Toggle(place); });
  QObject::connect(&main_, &TMainFRM::ShoutCastToggled, &directory_, [this] { directory_.Toggle(); });
  QObject::connect(&main_, &TMainFRM::RadioBrowserToggled, &radioBrowser_, [this] { radioBrowser_.Toggle(); });
  for (CompanionWindow* companion : {static_cast<CompanionWindow*>(&directory_), static_cast<CompanionWindow*>(&songList_),
                                     static_cast<CompanionWindow*>(&radioBrowser_)}) {
    QObject::connect(&main_, &TMainFRM::WentToTray, companion, &CompanionWindow::HideAlong);
    QObject::connect(&main_, &TMainFRM::CameBackFromTray, companion, &CompanionWindow::ShowAlong);
  }
  QObject::connect(&main_, &TMainFRM::SettingsApplied, &directory_, &TShoutCastFRM::ApplyAutoRefresh);
  QObject::connect(&directory_, &TShoutCastFRM::TunedIn, &main_, &TMainFRM::SetAddressText);
  QObject::connect(&main_, &TMainFRM::SettingsApplied, &radioBrowser_, &TRadioBrowserFRM::ApplyLanguage);
  QObject::connect(&radioBrowser_, &TRadioBrowserFRM::RecordingStarted, &main_, &TMainFRM::RecordingStarted);
  // The windows that live from start to end snap to each other.
  for (QWidget* window : {static_cast<QWidget*>(&main_), static_cast<QWidget*>(&directory_),
                          static_cast<QWidget*>(&songList_), static_cast<QWidget*>(&radioBrowser_)})
    WindowSnapper::Instance().Add(window);
}

DesktopProgram::~DesktopProgram() { ShutdownEngine(); }
