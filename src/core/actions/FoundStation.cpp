#include "actions/FoundStation.h"

#include "discovery/RadioBrowser.h"
#include "frontend/FrontEndRequests.h"

std::string PutStationIntoAddressBox(const RadioStation& station) {
  StationAddress address = AddressOfStation(station);
  if (!IsRecordable(address)) return address.Reason;
  NoteFoundStation(station);
  TheFrontEndRequests().SetAddressText(address.Address);
  return {};
}

StartResult RecordFoundStation(const RadioStation& station, std::string& reason) {
  reason = PutStationIntoAddressBox(station);
  if (!reason.empty()) return StartResult::Ignored;
  return BottleThisStart(AddressOfStation(station).Address, "");
}
