#pragma once
// The program's options, its recent stream addresses and its own folder.
// Written on the main thread only; the workers read them while they run.

#include <cstdint>
#include <string>
#include <vector>

#include "sys/Guarded.h"

using TStringArray = std::vector<std::string>;

struct TSettings {
  GuardedString DestinationFolder;
  Guarded<int32_t> MaxRecents;
  Guarded<int32_t> BrowserRefresh;  // milliseconds
  Guarded<int32_t> TextSpeed;       // milliseconds
  Guarded<int32_t> ScrollerWait;    // milliseconds
  Guarded<bool> CreateCUE;
  Guarded<bool> WinampEmulation;
  Guarded<bool> SplitFiles;
  Guarded<bool> NewFolder;
  Guarded<bool> FolderFromStreamName;
  Guarded<bool> DeleteIncomplete;
  Guarded<bool> CreateSonglist;
  Guarded<bool> SonglistHTML;
  Guarded<bool> UseScheduler;
  Guarded<bool> DailyRecord;
  Guarded<bool> ScheduledRun;
  Guarded<int32_t> StartYear;
  Guarded<int32_t> StartMonth;
  Guarded<int32_t> StartDay;
  Guarded<int32_t> StartHour;
  Guarded<int32_t> StartMinute;
  Guarded<int32_t> StartSecond;
  Guarded<int32_t> LengthHour;
  Guarded<int32_t> LengthMinute;
  Guarded<int32_t> LengthSecond;
  GuardedString RadioAddress;
  Guarded<bool> CreatePlaylist;
  Guarded<bool> PlaylistPLS;
  Guarded<bool> WriteID3Tag;
  Guarded<bool> UseFolderIcon;
  Guarded<int32_t> TrayIconIndex;
  GuardedString Language;  // at most 64 characters; see SetLanguageName
  // A recording that the network ends is recorded again from the same
  // address, after a pause, into the same files (off: it ends).
  Guarded<bool> Reconnect;
  // A recording that ends by itself (a failure, a full disk, the scheduler)
  // is told in a desktop notification; on when no settings file says otherwise.
  Guarded<bool> NotifyRecordingEnd;
  // The Radio Browser directory: the API server to ask ("HOST[:PORT]";
  // empty: the servers that the API's own list names), whether a recorded
  // station's click is counted there (as the directory asks of its
  // clients), and whether searches leave out the stations whose last check
  // failed. The two flags are on when no settings file says otherwise.
  GuardedString RadioBrowserServer;
  Guarded<bool> CountStationClicks;
  Guarded<bool> HideBrokenStations;
};

inline constexpr size_t kLanguageNameMax = 64;

extern TSettings Settings;
extern TStringArray AddressList;  // main thread only
extern GuardedString ProgramFolder;
extern Guarded<bool> LanguageError;

// Stores a language name cut to its first 64 characters.
void SetLanguageName(std::string_view name);

// Puts every field back to its start-up value (all zero, Language "English",
// NotifyRecordingEnd, CountStationClicks and HideBrokenStations on).
void ResetSettingsToStartup();
