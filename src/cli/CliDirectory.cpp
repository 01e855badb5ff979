#include "CliDirectory.h"

#include <chrono>
#include <string>

#include "CliOutput.h"
#include "config/Settings.h"
#include "discovery/RadioBrowser.h"
#include "display/StationTable.h"
#include "frontend/LoopFrontEnd.h"

namespace {

const std::string kProgram = "airwavebottler-cli: ";

// Runs the main loop until the request has delivered its result or a stop
// is wanted; nothing then (the request is cancelled).
std::optional<StationSearchResult> Await(
    LoopFrontEnd& loop, const std::function<bool()>& stopWanted,
    const std::function<std::shared_ptr<StationRequest>(StationRequest::Done)>& start) {
  std::optional<StationSearchResult> result;
  std::shared_ptr<StationRequest> request = start([&result](StationSearchResult& found) { result = std::move(found); });
  if (!request) return std::nullopt;
  while (!result && !stopWanted()) loop.RunUntil([&] { return result || stopWanted(); }, std::chrono::seconds(60));
  if (!result) request->Cancel();
  return result;
}

StationOrder OrderOf(const std::optional<std::string>& order) {
  if (order == "clicks") return StationOrder::Clicks;
  if (order == "name") return StationOrder::Name;
  return StationOrder::Votes;
}

}  // namespace

int SearchDirectory(LoopFrontEnd& loop, CliOutput& output, const CliDirectoryOptions& options,
                    const std::function<bool()>& stopWanted) {
  StationQuery query;
  query.Name = options.text.value_or("");
  query.Tag = options.tag.value_or("");
  query.CountryCode = options.country.value_or("");
  query.Language = options.language.value_or("");
  query.Codec = options.codec.value_or("");
  query.MinBitrate = options.minBitrate.value_or(0);
  query.Order = OrderOf(options.order);
  query.Limit = options.limit.value_or(kDefaultStationLimit);
  query.Offset = options.offset.value_or(0);
  query.HideBroken = Settings.HideBrokenStations;

  std::optional<StationSearchResult> result = Await(loop, stopWanted, [&](StationRequest::Done done) {
    return StationRequest::Search(query, std::move(done));
  });
  if (!result) return 0;
  if (result->Failure != DirectoryFailure::None) {
    output.ErrorLine(kProgram + result->Error);
    return 1;
  }
  if (options.json) {
    for (const RadioStation& station : result->Stations) output.Line(StationJsonLine(station));
  } else if (result->Stations.empty()) {
    output.Line("No station found.");
  } else {
    size_t width = output.Terminal() ? CliOutput::TerminalWidth() : 0;
    for (const std::string& line : StationTableLines(result->Stations, width)) output.Line(line);
  }
  if (result->Skipped > 0)
    output.ErrorLine(kProgram + std::to_string(result->Skipped) + " of the directory's entries were no usable station. " +
                     result->SkipReason);
  if (result->Truncated)
    output.ErrorLine(kProgram + "the directory sent more than " + std::to_string(kMaxStations) +
                     " stations; the rest is left out.");
  return 0;
}

std::optional<std::string> LookUpStationAddress(LoopFrontEnd& loop, CliOutput& output, const std::string& uuid,
                                                const std::function<bool()>& stopWanted, int& status) {
  status = 0;
  std::optional<StationSearchResult> result = Await(loop, stopWanted, [&](StationRequest::Done done) {
    return StationRequest::LookUp(uuid, std::move(done));
  });
  if (!result) return std::nullopt;
  status = 1;
  if (result->Failure != DirectoryFailure::None) {
    output.Line(result->Error);
    return std::nullopt;
  }
  const RadioStation& station = result->Stations.front();
  StationAddress address = AddressOfStation(station);
  if (!IsRecordable(address)) {
    output.Line(address.Reason);
    return std::nullopt;
  }
  output.Line("Station \"" + station.Name + "\": " + address.Address);
  NoteFoundStation(station);
  status = 0;
  return address.Address;
}
