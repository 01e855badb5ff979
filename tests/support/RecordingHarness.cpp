#include "RecordingHarness.h"

#include "text/Format.h"
#include "config/Lang.h"
#include "engine/StreamThread.h"
#include "frontend/Worker.h"
#include "engine/StreamAddress.h"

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
}

bool RecordToEnd(TestFrontEnd& frontEnd, const std::string& address, int limitMs) {
  if (!ParseStreamAddress(address)) return false;
  StartRecording();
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
