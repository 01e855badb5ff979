#pragma once
// The texts of the main window's status display and of the tray icon's
// hint, as functions of one copy of the recording state.

#include <cstdint>
#include <string>

#include "engine/RecordingSnapshot.h"
#include "frontend/FrontEndRequests.h"

// "Airwavebottler " and the version.
std::string IdleTrayHint();

// The three status labels of a running recording.
std::string RipTimeText(const RecordingSnapshot& state, TDateTime now);  // "hh:nn:ss"
std::string StreamTypeText(const RecordingSnapshot& state);              // "MP3", "VORBIS" for an Ogg stream
std::string BitrateText(const RecordingSnapshot& state);                 // "128Kbps"

// The tray hint: the idle hint, or while recording with songs "[Ripping]",
// the current song and the time it has been recorded. Lines end in CR LF.
std::string TrayHint(const RecordingSnapshot& state, TDateTime now);

// The tray hint as the platform shows it: CR LF as line breaks, at most
// `maxCharacters` characters (cut at a character, with "…" at the end).
std::string PlatformHint(const std::string& hint, size_t maxCharacters);

// The body of the desktop notification for a recording that ended by
// itself: the station on the first line, the reason on the second. The
// station's name comes from the network and a desktop may read the body as
// markup: its control characters become spaces and its angle brackets
// stand-ins, so that it can neither break the lines nor add a link.
std::string RecordingEndNoticeText(const RecordingEndNotice& notice);

// The free-space guard: a volume with less than this free ends the recording.
inline constexpr uint64_t kFreeSpaceThreshold = 209715200;
// Whether a volume's figures show a shortage. A volume of size 0 (a pseudo
// file system, or one whose query gave nothing) was not measured: only a
// measured shortage ends a recording.
inline constexpr bool FreeSpaceShort(uint64_t totalBytes, uint64_t freeBytes) {
  return totalBytes > 0 && freeBytes < kFreeSpaceThreshold;
}
// The guard's StopReason for the volume `volume` (its mount point here).
std::string FreeSpaceStopReason(const std::string& volume);
