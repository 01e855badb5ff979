#pragma once
// The start and stop actions of the recorder, and the engine's shutdown: the
// steps that every front end shares, without the widgets. A front end binds
// its start button to BottleThisStart and its stop button to DisconnectClick
// and does its own widget steps (the status timer, the tray hint) by their
// results. Main thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/StreamThread.h"
#include "text/Clock.h"

enum class StartResult {
  Ignored,    // a recording is connected, still running or finishing, or a resolution runs
  Resolving,  // a playlist address went to the resolver, which presses start again
  Abandoned,  // the port is not a number: nothing starts
  NoAddress,  // nothing to record: the box is empty and no entry is selected (Lang.NoAddress shown)
  Started,    // a recording was started
};

// The start action. `boxText` is the address box's text, `selectedEntry` the
// entry of its list that is selected (empty when none is). A stream address
// is put into the recent list first (AddAddress); a settings file that cannot
// be written then shows its message and the start goes on. The address is
// parsed once, and the recording is given its parts.
StartResult BottleThisStart(std::string_view boxText, std::string_view selectedEntry);

// The stop action: ends the running recording at once, whatever it is doing,
// drops a redirect's pending start and cancels a playlist resolution. Shows
// Lang.Disconnected when a recording was running; true then (the front end
// switches its status timer off and sets the idle tray hint).
bool DisconnectClick(StopCause cause = StopCause::User);

// The free-space guard of the status tick. `volume` names the volume that
// holds the save folder, with its size and the bytes free for the user, as
// the front end measured them. A measured shortage sets the StopReason (so
// that every later console text shows it, until the next recording) and
// stops the recording as the stop action does; true when that stopped a
// running recording.
bool GuardFreeSpace(const std::string& volume, uint64_t totalBytes, uint64_t freeBytes);

// What a tick of the scheduler's timer did.
struct SchedulerTick {
  bool disarm = false;            // the timer is to be switched off
  bool stoppedRecording = false;  // the stop action stopped a running recording
};
// The scheduler's tick at `now`. When the schedule is due, the running
// recording is stopped and, once no recording runs or finishes, the
// scheduled address is recorded: the address box shows it, ScheduledRun is
// set, `started` runs and the recording starts (an address whose port is no
// number starts nothing). The address does not go into the recent list.
// With no address, ScheduledRun is cleared. Either way the timer is to be
// switched off.
SchedulerTick TickScheduler(const DateTimeParts& now, std::function<void()> started);

// A recording runs or finishes, a redirect's start is pending, or a playlist
// is being resolved.
bool RecorderBusy();

// Cancels every worker (the recording, a playlist resolution, directory
// transfers), keeps serving their requests on the main thread while they
// finish (the recording's FinishRecording writes its documents), and joins
// them. Afterwards nothing starts again and the front end may go.
void ShutdownEngine();
// Lets the engine start workers again after ShutdownEngine (tests).
void ReopenEngineForTesting();
