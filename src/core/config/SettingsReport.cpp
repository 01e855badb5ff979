#include "config/SettingsReport.h"

#include <algorithm>

#include "config/LanguageFile.h"
#include "config/Settings.h"
#include "text/TextUtil.h"

namespace {

class Report {
 public:
  void Add(std::string_view name, const std::string& value) {
    text_ += name;
    text_ += " = ";
    text_ += value;
    text_ += '\n';
  }
  void Add(std::string_view name, const GuardedString& value) { Add(name, value.Get()); }
  void Add(std::string_view name, const Guarded<int32_t>& value) { Add(name, std::to_string(value.Get())); }
  void Add(std::string_view name, const Guarded<bool>& value) { Add(name, std::string(value ? "true" : "false")); }
  std::string Text() && { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

std::string SettingsReport() {
  const TSettings& s = Settings;
  Report report;
  report.Add("ProgramFolder", ProgramFolder);
  report.Add("DestinationFolder", s.DestinationFolder);
  report.Add("MaxRecents", s.MaxRecents);
  report.Add("BrowserRefresh", s.BrowserRefresh);
  report.Add("TextSpeed", s.TextSpeed);
  report.Add("ScrollerWait", s.ScrollerWait);
  report.Add("CreateCUE", s.CreateCUE);
  report.Add("WinampEmulation", s.WinampEmulation);
  report.Add("SplitFiles", s.SplitFiles);
  report.Add("NewFolder", s.NewFolder);
  report.Add("FolderFromStreamName", s.FolderFromStreamName);
  report.Add("DeleteIncomplete", s.DeleteIncomplete);
  report.Add("CreateSonglist", s.CreateSonglist);
  report.Add("SonglistHTML", s.SonglistHTML);
  report.Add("UseScheduler", s.UseScheduler);
  report.Add("DailyRecord", s.DailyRecord);
  report.Add("ScheduledRun", s.ScheduledRun);
  report.Add("StartYear", s.StartYear);
  report.Add("StartMonth", s.StartMonth);
  report.Add("StartDay", s.StartDay);
  report.Add("StartHour", s.StartHour);
  report.Add("StartMinute", s.StartMinute);
  report.Add("StartSecond", s.StartSecond);
  report.Add("LengthHour", s.LengthHour);
  report.Add("LengthMinute", s.LengthMinute);
  report.Add("LengthSecond", s.LengthSecond);
  report.Add("RadioAddress", s.RadioAddress);
  report.Add("CreatePlaylist", s.CreatePlaylist);
  report.Add("PlaylistPLS", s.PlaylistPLS);
  report.Add("WriteID3Tag", s.WriteID3Tag);
  report.Add("UseFolderIcon", s.UseFolderIcon);
  report.Add("TrayIconIndex", s.TrayIconIndex);
  report.Add("Language", s.Language);
  report.Add("Reconnect", s.Reconnect);
  report.Add("NotifyRecordingEnd", s.NotifyRecordingEnd);
  report.Add("RadioBrowserServer", s.RadioBrowserServer);
  report.Add("CountStationClicks", s.CountStationClicks);
  report.Add("HideBrokenStations", s.HideBrokenStations);
  std::string addresses;
  for (size_t i = 0; i < AddressList.size(); ++i) addresses += (i ? "|" : "") + AddressList[i];
  report.Add("AddressList", addresses);
  return std::move(report).Text();
}

std::string LanguagesReport() {
  std::vector<std::string> names = Explode("\r\n", ListLanguages());
  names.pop_back();  // the empty element after the last CR LF
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return LowerCase(a) < LowerCase(b);
  });
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return text;
}
