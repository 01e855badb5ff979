#pragma once
// The start and stop actions of the recorder, and the engine's shutdown: the
// steps that every front end shares, without the widgets. A front end binds
// its start button to BottleThisStart and its stop button to DisconnectClick
// and does its own widget steps (the status timer, the tray hint) by their
// results. Main thread.

#include <string_view>

enum class StartResult {
  Ignored,    // a recording is connected, still running or finishing, or a resolution runs
  Resolving,  // a playlist address went to the resolver, which presses start again
  Abandoned,  // the port is not a number: nothing starts
  Started,    // a recording was started
};

// The start action. `boxText` is the address box's text, `selectedEntry` the
// entry of its list that is selected (empty when none is). A stream address
// is put into the recent list through the front end's AddAddress first; a
// settings file that cannot be written then shows its message and the start
// goes on.
StartResult BottleThisStart(std::string_view boxText, std::string_view selectedEntry);

// The stop action: ends the running recording at once, whatever it is doing,
// drops a redirect's pending start and cancels a playlist resolution. Shows
// Lang.Disconnected when a recording was running; true then (the front end
// switches its status timer off and sets the idle tray hint).
bool DisconnectClick();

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
