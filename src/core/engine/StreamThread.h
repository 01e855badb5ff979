#pragma once
// The recording worker and the end of a recording.

#include <functional>
#include <string>

#include "engine/StreamAddress.h"

// The body of one recording's worker. It runs RunRecording, then has
// FinishRecording run on the main thread and waits for it.
class TStreamThread {
 public:
  explicit TStreamThread(StreamAddressParts station) : station_(std::move(station)) {}
  void Execute();

 private:
  const StreamAddressParts station_;
};

// Starts a recording of `station` (its port set) with a copy of the options
// in Settings (main thread); StreamClient keeps the address's parts for the
// windows. Does nothing while a recording is running or finishing, or while
// the engine shuts down.
void StartRecording(const StreamAddressParts& station);
void RunRecording(const StreamAddressParts& station);
void FinishRecording();

// Who stops a recording: the user (the stop action, Exit, Close, a save of
// the settings), the free-space guard, the scheduler or the program's end.
// A recording that the guard or the scheduler ends, or that ends by itself,
// is told to the front end (FrontEndRequests::NoticeRecordingEnd).
enum class StopCause { User, FreeSpace, Schedule, Shutdown };

// Ends the running recording at once, whatever it is doing: connecting,
// reading the answer, recording, or waiting out a redirect's pause. Its
// connection is closed and a redirect's new start is dropped; the worker then
// ends the recording in order. The first stop's cause counts. Main thread.
void StopRecording(StopCause cause = StopCause::User);

// From StartRecording until its FinishRecording has completed.
bool RecordingActive();
// A redirect whose new start is still to run on the main thread.
bool RedirectStartPending();
// Runs `task` on the main thread once no recording is running or finishing:
// at once when none is, else after the running one has completely finished
// (and after any recording started meanwhile). Main thread.
void WhenRecordingFinished(std::function<void()> task);

// Redirects that follow each other without any audio in between end the
// recording after this many.
inline constexpr int kMaxRedirectsInARow = 10;
inline constexpr const char* kTooManyRedirects = "Too many redirects in a row.";

// The pause of a redirect before the new recording starts; tests shorten it.
void SetRedirectDelayForTesting(int milliseconds);
