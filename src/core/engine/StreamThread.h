#pragma once
// The recording worker and the end of a recording.

#include <string>

// The worker thread of one recording. It runs RunRecording, then has
// FinishRecording run on the main thread and waits for it.
class TStreamThread {
 public:
  void Execute();
};

// Starts a recording of StreamClient.Host, Port and Path (main thread). Does
// nothing while a recording is running or finishing.
void StartRecording();
void RunRecording();
void FinishRecording();

// The one way to put a text into the console line; any thread. While the
// recording has a StopReason, that is shown instead.
void SetConsoleMessage(const std::string& text);

// From StartRecording until its FinishRecording has completed.
bool RecordingActive();
// Waits until the last worker thread has ended (main thread).
void WaitForRecordingThread();

// The pause of a redirect before the new recording starts; tests shorten it.
void SetRedirectDelayForTesting(int milliseconds);
