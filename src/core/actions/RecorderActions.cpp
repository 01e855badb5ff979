#include "actions/RecorderActions.h"

#include "config/Lang.h"
#include "discovery/DirectoryTransfer.h"
#include "discovery/PlaylistResolver.h"
#include "discovery/RadioBrowser.h"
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
    if (IsPlaylistAddress(address)) {
      if (!StartPlaylistResolver(address)) return StartResult::Ignored;
      CountClickOfFoundStation(address);
      return StartResult::Resolving;
    }
    AddAddressReportingErrors(address);
  } else {
    address = std::string(selectedEntry);
  }
  if (RecordingActive()) return StartResult::Ignored;
  if (!ParseStreamAddress(address)) return StartResult::Abandoned;
  StartRecording();
  if (!RecordingActive()) return StartResult::Ignored;
  // A station taken from the Radio Browser directory is counted there.
  CountClickOfFoundStation(address);
  return StartResult::Started;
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
