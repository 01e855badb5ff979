#pragma once
// The options a recording works with, copied from Settings when it starts, so
// that a change of the settings while it runs (the folder picker, the
// song-list format buttons, a save) can never give it half old and half new
// options. The documents written at its end use the same copy.

#include <cstdint>
#include <string>

struct RecordingOptions {
  std::string saveFolder;  // DestinationFolder
  bool splitFiles = false;
  bool newFolder = false;
  bool folderFromStreamName = false;
  bool deleteIncomplete = false;
  bool writeID3Tag = false;
  bool createCUE = false;
  bool useFolderIcon = false;
  bool winampEmulation = false;
  bool createSonglist = false;
  bool songlistHTML = false;
  bool createPlaylist = false;
  bool playlistPLS = false;
  // The scheduled length (the stop test runs when both flags are set).
  bool useScheduler = false;
  bool scheduledRun = false;
  bool dailyRecord = false;
  int32_t lengthHour = 0;
  int32_t lengthMinute = 0;
  int32_t lengthSecond = 0;
  bool reconnect = false;
};

// A copy of the options in Settings now.
RecordingOptions CurrentRecordingOptions();

// The options of the running (or the last) recording. Set by StartRecording on
// the main thread before the worker starts; read by the worker and by
// FinishRecording. Tests that drive the engine's pieces without a recording
// set them with UseRecordingOptions.
const RecordingOptions& RecordingSettings();
void UseRecordingOptions(RecordingOptions options);
