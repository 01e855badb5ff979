#include "actions/RecorderActions.h"

#include "config/Lang.h"
#include "discovery/DirectoryTransfer.h"
#include "discovery/PlaylistResolver.h"
#include "engine/StreamAddress.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "frontend/Console.h"
#include "frontend/FrontEnd.h"
#include "frontend/Worker.h"
#include "net/HostPort.h"
#include "text/TextUtil.h"

StartResult BottleThisStart(std::string_view boxText, std::string_view selectedEntry) {
  if (StreamClient.IsConnected) return StartResult::Ignored;
  std::string address = Trim(boxText);
  if (!address.empty()) {
    address = WithoutHttpScheme(address);
    if (IsPlaylistAddress(address))
      return StartPlaylistResolver(address) ? StartResult::Resolving : StartResult::Ignored;
    AddAddressReportingErrors(address);
  } else {
    address = std::string(selectedEntry);
  }
  if (RecordingActive()) return StartResult::Ignored;
  if (!ParseStreamAddress(address)) return StartResult::Abandoned;
  StartRecording();
  return RecordingActive() ? StartResult::Started : StartResult::Ignored;
}

bool DisconnectClick() {
  CancelPlaylistResolution();
  if (!RecordingActive()) {
    StopRecording();  // a redirect's start that is still to come
    return false;
  }
  // Shown before the close: the worker's failing read follows at once, and
  // its reason then stands in for every later text.
  SetConsoleMessage(Lang.Disconnected);
  StopRecording();
  return true;
}

bool RecorderBusy() { return RecordingActive() || RedirectStartPending() || PlaylistResolutionRunning(); }

void ShutdownEngine() {
  CancelPlaylistResolution();
  StopRecording();
  CancelDirectoryTransfer();
  ShutdownWorkers();
}

void ReopenEngineForTesting() { ReopenWorkers(); }
