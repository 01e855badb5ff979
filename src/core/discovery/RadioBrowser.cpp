#include "discovery/RadioBrowser.h"

#include <optional>
#include <utility>

#include "config/Settings.h"
#include "frontend/TaskQueue.h"
#include "frontend/Worker.h"
#include "text/TextUtil.h"

struct StationRequest::State {
  bool cancelled = false;  // main thread only, as is `finished`
  bool finished = false;
};

namespace {

// The station whose address the front end took from the directory last.
struct FoundStation {
  std::string address;
  std::string uuid;
};
std::optional<FoundStation> foundStation;  // main thread only

// An address as the start action compares it.
std::string ComparableAddress(std::string_view address) { return ReplaceAll(Trim(address), "http://", ""); }

}  // namespace

StationSearchResult AskForStations(std::string_view path, const DirectoryProgress& progress) {
  StationSearchResult result;
  ServerChoice choice = ChooseDirectoryServers(progress);
  if (choice.Failure != DirectoryFailure::None) {
    result.Failure = choice.Failure;
    result.Error = std::move(choice.Error);
    return result;
  }
  WebAnswer answer = AskDirectory(path, choice.Servers, progress);
  if (answer.Failure != DirectoryFailure::None) {
    result.Failure = answer.Failure;
    result.Error = std::move(answer.Error);
    return result;
  }
  StationList list = DecodeStations(answer.Body);
  result.Stations = std::move(list.Stations);
  result.Skipped = list.Skipped;
  result.SkipReason = std::move(list.SkipReason);
  result.Truncated = list.Truncated;
  result.Failure = list.Failure;
  result.Error = std::move(list.Error);
  return result;
}

std::shared_ptr<StationRequest> StationRequest::Search(const StationQuery& query, Done done,
                                                       DirectoryProgress progress) {
  return Start(StationSearchPath(query), false, std::move(done), std::move(progress));
}

std::shared_ptr<StationRequest> StationRequest::LookUp(std::string_view uuid, Done done, DirectoryProgress progress) {
  return Start(StationLookupPath(uuid), true, std::move(done), std::move(progress));
}

std::shared_ptr<StationRequest> StationRequest::Start(std::string path, bool lookUp, Done done,
                                                      DirectoryProgress progress) {
  auto state = std::make_shared<State>();
  auto body = [state, path = std::move(path), lookUp, done = std::move(done),
               progress = std::move(progress)](Worker& worker) {
    DirectoryProgress relay;
    if (progress)
      relay = [state, progress](const std::string& server) {
        TheTaskQueue().Post([state, progress, server] {
          if (!state->cancelled && !state->finished) progress(server);
        });
      };
    StationSearchResult result = AskForStations(path, relay);
    if (worker.Cancelled()) return;
    if (lookUp && result.Failure == DirectoryFailure::None && result.Stations.empty()) {
      result.Failure = DirectoryFailure::NotFound;
      result.Error = "No station of the directory has the id " + path.substr(path.rfind('/') + 1) + ".";
    }
    TheTaskQueue().Post([state, done, result = std::move(result)]() mutable {
      if (state->cancelled || state->finished) return;
      state->finished = true;
      done(result);
    });
  };
  std::shared_ptr<Worker> worker = Worker::Start(kRadioBrowserWorkerKind, std::move(body));
  if (!worker) return nullptr;
  auto request = std::shared_ptr<StationRequest>(new StationRequest);
  request->worker_ = std::move(worker);
  request->state_ = std::move(state);
  return request;
}

void StationRequest::Cancel() {
  state_->cancelled = true;
  worker_->Cancel();
}

bool StationRequest::Running() const { return !state_->cancelled && !state_->finished; }

ClickAnswer SendStationClick(std::string_view uuid) {
  ClickAnswer failed;
  ServerChoice choice = ChooseDirectoryServers({});
  if (choice.Failure != DirectoryFailure::None) {
    failed.Failure = choice.Failure;
    failed.Error = std::move(choice.Error);
    return failed;
  }
  WebAnswer answer = AskDirectory(StationClickPath(uuid), choice.Servers, {});
  if (answer.Failure != DirectoryFailure::None) {
    failed.Failure = answer.Failure;
    failed.Error = std::move(answer.Error);
    return failed;
  }
  return DecodeClickAnswer(answer.Body);
}

void CountStationClick(std::string_view uuid) {
  if (!Settings.CountStationClicks || !IsStationUuid(uuid)) return;
  Worker::Start(kRadioBrowserWorkerKind, [uuid = std::string(uuid)](Worker&) { SendStationClick(uuid); });
}

void NoteFoundStation(const RadioStation& station) {
  StationAddress address = AddressOfStation(station);
  if (IsRecordable(address))
    foundStation = FoundStation{ComparableAddress(address.Address), station.Uuid};
  else
    foundStation.reset();
}

void CountClickOfFoundStation(std::string_view address) {
  if (!foundStation || foundStation->address != ComparableAddress(address)) return;
  std::string uuid = std::move(foundStation->uuid);
  foundStation.reset();
  CountStationClick(uuid);
}

int RunningRadioBrowserWorkers() { return RunningWorkers(kRadioBrowserWorkerKind); }
