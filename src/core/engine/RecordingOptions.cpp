#include "engine/RecordingOptions.h"

#include "config/Settings.h"

namespace {
RecordingOptions active;
}  // namespace

RecordingOptions CurrentRecordingOptions() {
  const TSettings& s = Settings;
  RecordingOptions o;
  o.saveFolder = s.DestinationFolder.Get();
  o.splitFiles = s.SplitFiles;
  o.newFolder = s.NewFolder;
  o.folderFromStreamName = s.FolderFromStreamName;
  o.deleteIncomplete = s.DeleteIncomplete;
  o.writeID3Tag = s.WriteID3Tag;
  o.createCUE = s.CreateCUE;
  o.useFolderIcon = s.UseFolderIcon;
  o.winampEmulation = s.WinampEmulation;
  o.createSonglist = s.CreateSonglist;
  o.songlistHTML = s.SonglistHTML;
  o.createPlaylist = s.CreatePlaylist;
  o.playlistPLS = s.PlaylistPLS;
  o.useScheduler = s.UseScheduler;
  o.scheduledRun = s.ScheduledRun;
  o.dailyRecord = s.DailyRecord;
  o.lengthHour = s.LengthHour;
  o.lengthMinute = s.LengthMinute;
  o.lengthSecond = s.LengthSecond;
  o.reconnect = s.Reconnect;
  return o;
}

const RecordingOptions& RecordingSettings() { return active; }
void UseRecordingOptions(RecordingOptions options) { active = std::move(options); }
