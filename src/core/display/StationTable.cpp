#include "display/StationTable.h"

#include <algorithm>
#include <array>

#include "text/TextUtil.h"

namespace {

constexpr size_t kColumns = 6;
constexpr size_t kGap = 2;
constexpr std::array<const char*, kColumns> kHeaders = {"Name", "Codec", "kbit/s", "Country", "Votes", "Address"};
constexpr std::array<bool, kColumns> kRightAligned = {false, false, true, false, true, false};

std::string Shown(const std::string& text) { return ControlsToSpaces(ToUtf8(Trim(text))); }

std::array<std::string, kColumns> Cells(const StationColumns& c) {
  return {c.Name, c.Codec, c.Bitrate, c.Country, c.Votes, c.Address};
}

std::string Cell(const std::string& text, size_t width, bool right, bool last) {
  std::string cut = FitToWidth(text, width);
  std::string padding(width - std::min(width, CharacterCount(cut)), ' ');
  if (right) return padding + cut;
  return last ? cut : cut + padding;
}

}  // namespace

StationColumns StationColumnTexts(const RadioStation& station) {
  StationColumns columns;
  columns.Name = Shown(station.Name);
  columns.Codec = Shown(station.Codec);
  if (station.Hls) columns.Codec = Trim(columns.Codec + " (HLS)");
  if (station.Bitrate > 0) columns.Bitrate = std::to_string(station.Bitrate);
  columns.Country = Shown(station.CountryCode.empty() ? station.Country : station.CountryCode);
  columns.Votes = std::to_string(station.Votes);
  columns.Address = Shown(AddressOfStation(station).Address);
  return columns;
}

std::vector<std::string> StationTableLines(const std::vector<RadioStation>& stations, size_t width) {
  std::vector<std::array<std::string, kColumns>> rows;
  rows.reserve(stations.size() + 1);
  rows.push_back({});
  std::copy(kHeaders.begin(), kHeaders.end(), rows.front().begin());
  for (const RadioStation& station : stations) rows.push_back(Cells(StationColumnTexts(station)));

  std::array<size_t, kColumns> widths{};
  for (const auto& row : rows)
    for (size_t i = 0; i < kColumns; ++i) widths[i] = std::max(widths[i], CharacterCount(row[i]));
  if (width > 0) {
    // The name and the address share what the fixed columns leave.
    size_t fixed = (kColumns - 1) * kGap;
    for (size_t i = 1; i + 1 < kColumns; ++i) fixed += widths[i];
    size_t room = width > fixed ? width - fixed : 0;
    size_t& name = widths[0];
    size_t& address = widths[kColumns - 1];
    if (name + address > room) {
      name = std::min(name, std::max(room / 2, room > address ? room - address : 0));
      address = std::min(address, room - name);
    }
  }

  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < kColumns; ++i) {
      if (i > 0) line.append(kGap, ' ');
      line += Cell(row[i], widths[i], kRightAligned[i], i + 1 == kColumns);
    }
    // A terminal too narrow for the fixed columns still gets no longer lines.
    lines.push_back(width > 0 ? FitToWidth(line, width) : line);
  }
  return lines;
}
