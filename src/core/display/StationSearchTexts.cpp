#include "display/StationSearchTexts.h"

#include "config/Lang.h"
#include "text/TextUtil.h"

std::string StationAskingText(const std::string& server) {
  return ReplaceAll(Lang.StationAsking.Get(), "{server}", ControlsToSpaces(server));
}

std::string DirectoryFailureText(DirectoryFailure failure) {
  switch (failure) {
    case DirectoryFailure::None:
    case DirectoryFailure::Cancelled:
      return {};
    case DirectoryFailure::Unreachable:
      return Lang.DirectoryUnreachable;
    case DirectoryFailure::ServerError:
      return Lang.DirectoryServerFailed;
    case DirectoryFailure::HttpStatus:
    case DirectoryFailure::Redirects:
      return Lang.DirectoryRefused;
    case DirectoryFailure::TooLarge:
      return Lang.DirectoryAnswerTooLarge;
    case DirectoryFailure::NotJson:
    case DirectoryFailure::TooDeep:
    case DirectoryFailure::WrongShape:
      return Lang.DirectoryAnswerUnreadable;
    case DirectoryFailure::NotFound:
      return Lang.NoStationFound;
    case DirectoryFailure::BadSetting:
      return Lang.DirectoryServerInvalid;
  }
  return Lang.DirectoryUnreachable;
}

std::string StationResultText(const StationSearchResult& result, int32_t offset) {
  if (result.Failure != DirectoryFailure::None) return DirectoryFailureText(result.Failure);
  std::string text;
  if (result.Stations.empty()) {
    text = offset > 0 ? Lang.NoMoreStations.Get() : Lang.NoStationFound.Get();
  } else {
    const int64_t first = int64_t{offset} + 1;
    const int64_t last = int64_t{offset} + static_cast<int64_t>(result.Stations.size());
    text = ReplaceAll(ReplaceAll(Lang.StationsShown.Get(), "{first}", std::to_string(first)), "{last}",
                      std::to_string(last));
  }
  if (result.Skipped > 0)
    text += " " + ReplaceAll(Lang.StationsLeftOut.Get(), "{n}", std::to_string(result.Skipped));
  return text;
}

std::string StationNotRecordableText(StationAddressKind kind) {
  switch (kind) {
    case StationAddressKind::Stream:
    case StationAddressKind::Playlist:
      return {};
    case StationAddressKind::Hls:
      return Lang.StationIsHls;
    case StationAddressKind::Unusable:
      break;
  }
  return Lang.StationUnusable;
}

std::string WithStationName(const std::string& pattern, const std::string& name) {
  return ReplaceAll(pattern, "{name}", name);
}
