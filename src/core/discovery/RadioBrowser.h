#pragma once
// Searches and look-ups in the Radio Browser directory on workers of their
// own, so that a front end never waits for the network, and the clicks that
// the directory counts when one of its stations is recorded.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/DirectoryFailure.h"
#include "discovery/RadioBrowserServers.h"
#include "discovery/RadioStation.h"
#include "discovery/StationJson.h"

class Worker;

struct StationSearchResult {
  std::vector<RadioStation> Stations;
  size_t Skipped = 0;      // entries of the answer that were no usable station
  std::string SkipReason;  // why the first of them was not
  bool Truncated = false;  // the answer held more than kMaxStations
  DirectoryFailure Failure = DirectoryFailure::None;
  std::string Error;
};

// The stations that the directory answers for `path` (a search or a look-up),
// asking the servers in turn. Blocks; any thread. On a worker, a cancel ends
// it at once.
StationSearchResult AskForStations(std::string_view path, const DirectoryProgress& progress = {});

// One search, or the look-up of one station by its id, on a worker of its
// own. Its progress (the server being asked) and then its result reach the
// front end on the main thread, in that order; after Cancel nothing does.
class StationRequest {
 public:
  using Done = std::function<void(StationSearchResult& result)>;

  // Main thread. None when no worker can be started (the engine is shut down).
  static std::shared_ptr<StationRequest> Search(const StationQuery& query, Done done,
                                                DirectoryProgress progress = {});
  // A station that the directory does not know gives DirectoryFailure::NotFound.
  static std::shared_ptr<StationRequest> LookUp(std::string_view uuid, Done done,
                                                DirectoryProgress progress = {});

  // Closes the connection, so that the worker ends at once, and drops what it
  // would still deliver. Main thread; idempotent.
  void Cancel();
  // From the start until `done` has run or the request was cancelled. Main thread.
  bool Running() const;

  struct State;

 private:
  static std::shared_ptr<StationRequest> Start(std::string path, bool lookUp, Done done, DirectoryProgress progress);

  std::shared_ptr<Worker> worker_;
  std::shared_ptr<State> state_;
};

// Tells the directory that the station was recorded (the API's click count,
// /json/url/UUID), on a worker of its own, when Settings.CountStationClicks
// is on. Nothing waits for it and its failure is dropped: the count is a
// courtesy to the directory, never a reason to stop a recording. Main thread.
void CountStationClick(std::string_view uuid);
// The same, blocking, with the directory's answer (tests). Any thread.
ClickAnswer SendStationClick(std::string_view uuid);

// The front end has put the address of a station found in the directory into
// its address box: when that address is recorded next, the station's click
// is counted. Main thread.
void NoteFoundStation(const RadioStation& station);
// The start action has begun to record (or to resolve) `address`: counts the
// click of the station noted for it, once. Main thread.
void CountClickOfFoundStation(std::string_view address);

// The workers of the Radio Browser directory (searches, look-ups, clicks and
// icons) that have not ended and been joined yet.
inline constexpr const char* kRadioBrowserWorkerKind = "radio-browser";
int RunningRadioBrowserWorkers();
