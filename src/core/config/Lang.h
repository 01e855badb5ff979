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
  // The notice of a recording that ended by itself: its title, and the
  // reason when the scheduler ended it.
  GuardedString RecordingEnded;
  GuardedString ScheduleEnded;
};

extern TLang Lang;
