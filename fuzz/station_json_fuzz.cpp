// Drives the decoders of the station directory's JSON answers with arbitrary
// bytes: the first byte picks the answer (a station list, the server list, a
// click), the rest is its body. Whatever comes in, what comes out holds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "discovery/StationJson.h"
#include "display/StationTable.h"
#include "text/TextUtil.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// A reason is plain text of the program's, never the network's bytes.
void CheckReason(DirectoryFailure failure, const std::string& error) {
  Check((failure == DirectoryFailure::None) == error.empty());
  for (char byte : error) Check(byte >= 0x20 && byte < 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view json(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      StationList list = DecodeStations(json);
      CheckReason(list.Failure, list.Error);
      Check(list.Failure == DirectoryFailure::None || list.Stations.empty());
      Check(list.Stations.size() <= static_cast<size_t>(kMaxStations));
      Check((list.Skipped == 0) == list.SkipReason.empty());
      for (const RadioStation& station : list.Stations) {
        Check(IsStationUuid(station.Uuid));
        Check(IsValidUtf8(station.Name) && IsValidUtf8(station.Url));
        StationAddress address = AddressOfStation(station);
        if (IsRecordable(address))
          for (char byte : address.Address) Check(static_cast<unsigned char>(byte) > 0x20 && byte != 0x7F && byte != '|');
        for (char byte : StationJsonLine(station)) Check(static_cast<unsigned char>(byte) >= 0x20);
      }
      const size_t width = size % 100;
      for (const std::string& line : StationTableLines(list.Stations, width)) {
        Check(width == 0 || CharacterCount(line) <= width);
        for (char byte : line) Check(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F);
      }
      break;
    }
    case 1: {
      ServerNames names = DecodeServerNames(json);
      CheckReason(names.Failure, names.Error);
      for (const std::string& name : names.Names) Check(IsPlainHostName(name));
      break;
    }
    default: {
      ClickAnswer click = DecodeClickAnswer(json);
      CheckReason(click.Failure, click.Error);
      break;
    }
  }
  return 0;
}
