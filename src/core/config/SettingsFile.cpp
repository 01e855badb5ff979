#include "config/SettingsFile.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "config/AddressBook.h"
#include "config/IniFile.h"
#include "config/Settings.h"
#include "config/SettingsRanges.h"
#include "sys/FileIo.h"
#include "text/TextUtil.h"

namespace {

constexpr const char* kFileSettings = "File Settings";
constexpr const char* kEmulation = "Emulation";
constexpr const char* kShoutCast = "ShoutCast";
constexpr const char* kMainSettings = "Main Settings";
constexpr const char* kScheduler = "Schedulder";
// The daily flag has always lived in a section of its own spelling.
constexpr const char* kDailySection = "Scedulder";
constexpr const char* kRadioBrowser = "Radio Browser";

constexpr int32_t kMillisecondsPerMinute = 60000;
constexpr int32_t kMillisecondsPerSecond = 1000;

// A number of the file held to the range that the settings dialog offers;
// a missing key, or one that holds no number, gives the default.
int32_t ReadInRange(const IniFile& ini, std::string_view section, std::string_view key, int32_t fallback,
                    SettingRange range) {
  std::optional<int32_t> value = ini.ReadNumber(section, key);
  return value ? range.Clamp(*value) : fallback;
}

std::string JoinAddresses(const TStringArray& addresses) {
  std::string joined;
  for (const std::string& address : addresses) {
    if (Trim(address).empty()) continue;
    joined += address;
    joined += '|';
  }
  return joined;
}

}  // namespace

std::string SettingsFilePath() { return ProgramFolder.Get() + "/System/settings.ini"; }

std::optional<TStringArray> SavedAddressList() {
  std::optional<std::string> text;
  try {
    text = ReadRegularFile(SettingsFilePath());
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  if (!text) return std::nullopt;
  std::optional<std::string> list = IniFile::Parse(*text).Read(kShoutCast, "Address List");
  if (!list) return std::nullopt;
  TStringArray addresses = Explode("|", *list);
  std::erase_if(addresses, [](const std::string& entry) { return Trim(entry).empty(); });
  return addresses;
}

void LoadSettings() {
  const IniFile ini = LoadIniFile(SettingsFilePath());
  TSettings& s = Settings;

  s.DestinationFolder = ini.ReadString(kFileSettings, "Destination Folder", "");
  s.MaxRecents = ReadInRange(ini, kMainSettings, "Max Recents", 15, kMaxRecentsRange);
  s.BrowserRefresh =
      ReadInRange(ini, kMainSettings, "Browser Refresh", 1, kBrowserRefreshMinutesRange) * kMillisecondsPerMinute;
  s.TextSpeed = ReadInRange(ini, kMainSettings, "Text Speed", 250, kTextSpeedRange);
  s.ScrollerWait =
      ReadInRange(ini, kMainSettings, "Scroller Wait", 1, kScrollerWaitSecondsRange) * kMillisecondsPerSecond;
  s.CreateCUE = ini.ReadBool(kFileSettings, "Create CUE Files", false);
  s.WinampEmulation = ini.ReadBool(kEmulation, "Use Winamp Emulation", false);
  s.SplitFiles = ini.ReadBool(kMainSettings, "Split Files", false);
  s.NewFolder = ini.ReadBool(kMainSettings, "New Folder", false);
  s.FolderFromStreamName = ini.ReadBool(kMainSettings, "Folder Name", false);
  s.DeleteIncomplete = ini.ReadBool(kMainSettings, "Delete Incomplete Files", false);
  s.CreateSonglist = ini.ReadBool(kMainSettings, "Create Songlist", false);
  s.SonglistHTML = ini.ReadBool(kMainSettings, "Songlist Type", false);
  s.UseScheduler = ini.ReadBool(kScheduler, "Use Schedulder", false);
  s.DailyRecord = ini.ReadBool(kDailySection, "Dayly Record", false);
  s.StartYear = ReadInRange(ini, kScheduler, "Start Year", 2007, kStartYearRange);
  s.StartMonth = ReadInRange(ini, kScheduler, "Start Month", 12, kMonthRange);
  s.StartDay = ReadInRange(ini, kScheduler, "Start Day", 12, kDayRange);
  s.StartHour = ReadInRange(ini, kScheduler, "Start Hour", 18, kStartHourRange);
  s.StartMinute = ReadInRange(ini, kScheduler, "Start Minute", 10, kMinuteRange);
  s.StartSecond = ReadInRange(ini, kScheduler, "Start Second", 0, kSecondRange);
  s.LengthHour = ReadInRange(ini, kScheduler, "Length Hour", 19, kLengthHourRange);
  s.LengthMinute = ReadInRange(ini, kScheduler, "Length Minute", 10, kMinuteRange);
  s.RadioAddress = Trim(ini.ReadString(kScheduler, "Radio Address", ""));
  s.CreatePlaylist = ini.ReadBool(kMainSettings, "Create Playlist", false);
  s.PlaylistPLS = ini.ReadBool(kMainSettings, "PLS", true);
  s.WriteID3Tag = ini.ReadBool(kMainSettings, "ID3Tag", false);
  s.UseFolderIcon = ini.ReadBool(kMainSettings, "Set Folder Icon", true);
  s.TrayIconIndex = ReadInRange(ini, kMainSettings, "Tray Icon Index", 0, kTrayIconIndexRange);
  SetLanguageName(Trim(ini.ReadString(kMainSettings, "Language", "English")));
  s.Reconnect = ini.ReadBool(kMainSettings, "Reconnect", false);
  s.NotifyRecordingEnd = ini.ReadBool(kMainSettings, "Notify Recording End", true);
  s.RadioBrowserServer = Trim(ini.ReadString(kRadioBrowser, "Server", ""));
  s.CountStationClicks = ini.ReadBool(kRadioBrowser, "Count Clicks", true);
  s.HideBrokenStations = ini.ReadBool(kRadioBrowser, "Hide Broken", true);

  AddressList = Explode("|", ini.ReadString(kShoutCast, "Address List", kDefaultStreamAddress));

  // One recording cannot be both one file with a CUE sheet and split files.
  if (s.SplitFiles && s.CreateCUE)
    s.SplitFiles = false;
  else if (s.CreateCUE && s.NewFolder)
    s.NewFolder = false;
}

void SaveSettings() {
  const std::string path = SettingsFilePath();
  // The new content is what writing key after key into the old file would
  // leave; an old file that exists but cannot be read, or is no regular
  // file, is not overwritten.
  IniFile ini;
  try {
    if (std::optional<std::string> old = ReadRegularFile(path)) ini = IniFile::Parse(*old);
  } catch (const std::system_error&) {
    throw IniWriteError(path);
  }
  const TSettings& s = Settings;

  ini.WriteString(kFileSettings, "Destination Folder", s.DestinationFolder.Get());
  ini.WriteBool(kFileSettings, "Create CUE Files", s.CreateCUE);
  ini.WriteBool(kEmulation, "Use Winamp Emulation", s.WinampEmulation);
  ini.WriteString(kShoutCast, "Address List", JoinAddresses(AddressList));
  ini.WriteInteger(kMainSettings, "Max Recents", s.MaxRecents);
  ini.WriteBool(kMainSettings, "Create Songlist", s.CreateSonglist);
  ini.WriteBool(kMainSettings, "Songlist Type", s.SonglistHTML);
  ini.WriteBool(kMainSettings, "Split Files", s.SplitFiles);
  ini.WriteBool(kMainSettings, "New Folder", s.NewFolder);
  ini.WriteBool(kMainSettings, "Folder Name", s.FolderFromStreamName);
  ini.WriteBool(kMainSettings, "Delete Incomplete Files", s.DeleteIncomplete);
  ini.WriteInteger(kMainSettings, "Text Speed", s.TextSpeed);
  ini.WriteInteger(kMainSettings, "Scroller Wait", s.ScrollerWait / kMillisecondsPerSecond);
  ini.WriteInteger(kMainSettings, "Browser Refresh", s.BrowserRefresh / kMillisecondsPerMinute);
  ini.WriteBool(kMainSettings, "Create Playlist", s.CreatePlaylist);
  ini.WriteBool(kMainSettings, "PLS", s.PlaylistPLS);
  ini.WriteBool(kMainSettings, "ID3Tag", s.WriteID3Tag);
  ini.WriteBool(kScheduler, "Use Schedulder", s.UseScheduler);
  ini.WriteBool(kDailySection, "Dayly Record", s.DailyRecord);
  ini.WriteInteger(kScheduler, "Start Year", s.StartYear);
  ini.WriteInteger(kScheduler, "Start Month", s.StartMonth);
  ini.WriteInteger(kScheduler, "Start Day", s.StartDay);
  ini.WriteInteger(kScheduler, "Start Hour", s.StartHour);
  ini.WriteInteger(kScheduler, "Start Minute", s.StartMinute);
  ini.WriteInteger(kScheduler, "Start Second", s.StartSecond);
  ini.WriteInteger(kScheduler, "Length Hour", s.LengthHour);
  ini.WriteInteger(kScheduler, "Length Minute", s.LengthMinute);
  ini.WriteString(kScheduler, "Radio Address", Trim(s.RadioAddress.Get()));
  ini.WriteString(kMainSettings, "Language", Trim(s.Language.Get()));
  ini.WriteBool(kMainSettings, "Set Folder Icon", s.UseFolderIcon);
  ini.WriteInteger(kMainSettings, "Tray Icon Index", s.TrayIconIndex);
  ini.WriteBool(kMainSettings, "Reconnect", s.Reconnect);
  ini.WriteBool(kMainSettings, "Notify Recording End", s.NotifyRecordingEnd);
  ini.WriteString(kRadioBrowser, "Server", Trim(s.RadioBrowserServer.Get()));
  ini.WriteBool(kRadioBrowser, "Count Clicks", s.CountStationClicks);
  ini.WriteBool(kRadioBrowser, "Hide Broken", s.HideBrokenStations);

  SaveIniFile(path, ini);
}
