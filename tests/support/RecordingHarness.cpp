#include "RecordingHarness.h"

#include "actions/RecorderActions.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "engine/Reconnect.h"
#include "engine/StreamAddress.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "frontend/Worker.h"
#include "net/TcpClient.h"
#include "text/Clock.h"
#include "text/Format.h"

void InstallFrontEnd(TestFrontEnd* frontEnd) {
  SetTaskQueue(frontEnd);
  SetFrontEndRequests(frontEnd);
}

void EngineTest::SetUp() {
  InstallFrontEnd(&frontEnd);
  ResetSettingsToStartup();
  UseTestLanguage();
  Settings.DestinationFolder = dest.Path();
  SetEngineTimeoutsForTesting({1000, 2000});
  SetRedirectDelayForTesting(10);
  // A reason left by an earlier test would replace every console text.
  StreamClient.StopReason = "";
}

void EngineTest::TearDown() {
  EXPECT_TRUE(RunUntilEngineIdle(frontEnd, 20000)) << "a worker outlived the test";
  ReopenEngineForTesting();
  SetEngineTimeoutsForTesting({});
  SetRedirectDelayForTesting(2000);
  SetReconnectDelayForTesting(2000);
  SetClockForTesting(nullptr);
  SetMonotonicClockForTesting(nullptr);
  InstallFrontEnd(nullptr);
}

void UseTestLanguage() {
  Lang.Disconnected = "Disconnected.";
  Lang.Connecting = "Connecting.";
  Lang.Connected = "Connected";
  Lang.ConnectionTimedOut = "Connection timed out.";
  Lang.ConnectionClosedByServer = "Connection closed by server.";
  Lang.ServiceUnavailable = "Service unavailable.";
  Lang.MetadataIntervalError = "Invalid metadata interval.";
  Lang.Buffering = "Buffering";
  Lang.ID3TAGError = "Unable to write the ID3 tag!";
  Lang.CUEError = "Unable to write the CUE sheet!";
  Lang.FileSaveError = "Unable to write the file!";
  Lang.Preparing = "Preparing";
  Lang.Reconnecting = "Reconnecting in {s} s (try {n})...";
  // Worded unlike the network layer's own texts, so that a test sees which one is shown.
  Lang.ConnectionRefused = "The server refused the connection.";
  Lang.HostNotFound = "No such host.";
  Lang.NetworkUnreachable = "The network cannot be reached.";
  Lang.InvalidPort = "No such port.";
  Lang.TooManyPlaylists = "Too many playlists in a row.";
  Lang.HLSNotSupported = "This address is an HLS stream (.m3u8), which cannot be recorded.";
  Lang.RecordingEnded = "Recording ended";
  Lang.ScheduleEnded = "The schedule ended the recording.";
}

bool RecordToEnd(TestFrontEnd& frontEnd, const std::string& address, int limitMs) {
  const std::optional<StreamAddressParts> station = ParseStreamAddress(address);
  if (!station) return false;
  StartRecording(*station);
  return RunUntilEngineIdle(frontEnd, limitMs);
}

bool RunUntilEngineIdle(TestFrontEnd& frontEnd, int limitMs) {
  return frontEnd.RunUntil(
      [] { return !RecordingActive() && !RedirectStartPending() && RunningWorkers() == 0; },
      std::chrono::milliseconds(limitMs));
}

bool IsOrderedSubset(const std::vector<std::string>& shown, const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& text : shown) {
    while (at < expected.size() && expected[at] != text) ++at;
    if (at == expected.size()) return false;
  }
  return true;
}
