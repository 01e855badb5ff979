#include "actions/RecorderActions.h"

#include "config/AddressBook.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "display/Schedule.h"
#include "display/StatusTexts.h"
#include "discovery/PlaylistResolver.h"
#include "discovery/RadioBrowser.h"
#include "engine/StreamAddress.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "frontend/Console.h"
#include "frontend/FrontEndRequests.h"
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
    AddAddress(address);
  } else {
    address = std::string(selectedEntry);
  }
  if (Trim(address).empty()) {
    // A connection to no host would only time out.
    SetConsoleMessage(Lang.NoAddress);
    return StartResult::NoAddress;
  }
  if (RecordingActive()) return StartResult::Ignored;
  const std::optional<StreamAddressParts> station = ParseStreamAddress(address);
  if (!station) return StartResult::Abandoned;
  StartRecording(*station);
  if (!RecordingActive()) return StartResult::Ignored;
  // A station taken from the Radio Browser directory is counted there.
  CountClickOfFoundStation(address);
  return StartResult::Started;
}

bool DisconnectClick(StopCause cause) {
  CancelPlaylistResolution();
  if (!RecordingActive()) {
    StopRecording(cause);  // a redirect's start that is still to come
    return false;
  }
  // Shown before the close: the worker's failing read follows at once, and
  // its reason then stands in for every later text.
  SetConsoleMessage(Lang.Disconnected);
  StopRecording(cause);
  return true;
}

bool GuardFreeSpace(const std::string& volume, uint64_t totalBytes, uint64_t freeBytes) {
  if (!FreeSpaceShort(totalBytes, freeBytes)) return false;
  // Set first: the recording's failing read then keeps it as its reason.
  StreamClient.StopReason = FreeSpaceStopReason(volume);
  const bool wasRecording = RecordingActive();
  const bool stopped = DisconnectClick(StopCause::FreeSpace);
  if (wasRecording) SetConsoleMessage(StreamClient.StopReason);
  return stopped;
}

namespace {

void StartScheduledRecording(const std::function<void()>& started) {
  const std::string address = Settings.RadioAddress;
  TheFrontEndRequests().SetAddressText(address);
  const std::optional<StreamAddressParts> station = ParseStreamAddress(address);
  if (!station) return;
  Settings.ScheduledRun = true;
  started();
  StartRecording(*station);
}

}  // namespace

SchedulerTick TickScheduler(const DateTimeParts& now, std::function<void()> started) {
  if (ScheduleDue(CurrentScheduleSettings(), now)) {
    const bool stopped = DisconnectClick(StopCause::Schedule);
    // Held back while the stopped recording finishes.
    WhenRecordingFinished([started = std::move(started)] { StartScheduledRecording(started); });
    return {true, stopped};
  }
  if (Trim(Settings.RadioAddress.Get()).empty()) {
    Settings.ScheduledRun = false;
    return {true, false};
  }
  return {};
}

bool RecorderBusy() { return RecordingActive() || RedirectStartPending() || PlaylistResolutionRunning(); }

void ShutdownEngine() {
  CancelPlaylistResolution();
  StopRecording(StopCause::Shutdown);
  // A directory transfer is cancelled with every other worker.
  ShutdownWorkers();
}

void ReopenEngineForTesting() { ReopenWorkers(); }
