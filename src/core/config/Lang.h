#pragma once
// The status and message texts of the chosen language.

#include "sys/Guarded.h"

struct TLang {
  GuardedString NoSettings;
  GuardedString RecordStoppedReason;
  GuardedString CurrentSong;
  GuardedString Time;
  GuardedString WindowCloseHint;
  GuardedString PlayListDownloadMSG;
  GuardedString ShoutCastDownloadMSG;
  GuardedString BrowserWelcome;
  GuardedString Refresh;
  GuardedString BrowserReadTimeOut;
  GuardedString BrowserConnectionFailed;
  GuardedString Disconnected;
  GuardedString Connecting;
  GuardedString Connected;
  GuardedString ConnectionTimedOut;
  GuardedString ConnectionClosedByServer;
  GuardedString ServiceUnavailable;
  GuardedString MetadataIntervalError;
  GuardedString Buffering;
  GuardedString ID3TAGError;
  GuardedString CUEError;
  GuardedString FileSaveError;
  GuardedString Preparing;
  // The pause before a recording that the network ended is recorded again:
  // "{s}" stands for its seconds, "{n}" for the number of the try.
  GuardedString Reconnecting;
  // Why a connection could not be made, beside ConnectionTimedOut, and why a
  // chain of playlists was not followed.
  GuardedString ConnectionRefused;
  GuardedString HostNotFound;
  GuardedString NetworkUnreachable;
  GuardedString InvalidPort;
  GuardedString TooManyPlaylists;
  // The reason that ends the recording of an HTTP Live Streaming address.
  GuardedString HLSNotSupported;
  // The start action with nothing in the address box.
  GuardedString NoAddress;
  // A playlist that gave no stream address, for no reason shown otherwise.
  GuardedString PlaylistNotFetched;
  // The settings dialog's refusals: a typed save folder that is not there
  // ("{folder}" stands for it), a start date that no calendar has ("{date}").
  GuardedString FolderNotFound;
  GuardedString NoSuchDate;
  // The page shown for a directory page above the size that is taken.
  GuardedString BrowserPageTooLarge;
  // The notice of a recording that ended by itself: its title, and the
  // reason when the scheduler ended it.
  GuardedString RecordingEnded;
  GuardedString ScheduleEnded;
  // The Radio Browser search pane: its progress, its results ("{first}",
  // "{last}": the numbers of the stations shown; "{n}": a count; "{server}":
  // the server asked), why a search gave nothing, and what became of a
  // station taken from it ("{name}").
  GuardedString StationSearching;
  GuardedString StationAsking;
  GuardedString StationsShown;
  GuardedString StationsLeftOut;
  GuardedString NoStationFound;
  GuardedString NoMoreStations;
  GuardedString StationSearchCancelled;
  GuardedString DirectoryUnreachable;
  GuardedString DirectoryServerFailed;
  GuardedString DirectoryRefused;
  GuardedString DirectoryAnswerTooLarge;
  GuardedString DirectoryAnswerUnreadable;
  GuardedString DirectoryServerInvalid;
  GuardedString StationIsHls;
  GuardedString StationUnusable;
  GuardedString StationInAddressBox;
  GuardedString StationRecording;
  GuardedString StationResolving;
  GuardedString RecorderBusy;
};

extern TLang Lang;
