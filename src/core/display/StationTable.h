#pragma once
// A list of stations found in the directory as a result table shows it: the
// texts of its columns, and the table as lines of text for a terminal.

#include <cstddef>
#include <string>
#include <vector>

#include "discovery/RadioStation.h"

struct StationColumns {
  std::string Name;
  std::string Codec;    // "AAC (HLS)" for an HLS station
  std::string Bitrate;  // kbit/s; empty when unknown
  std::string Country;  // the country code, else the country's name
  std::string Votes;
  std::string Address;  // the address it is recorded from; empty when it has none
};

// The texts come from the network: their control characters are spaces.
StationColumns StationColumnTexts(const RadioStation& station);

// A header line and a line for each station, the columns two spaces apart
// and the numbers to the right. Within `width` characters (0: no limit) the
// name and the address share what the other columns leave, each cut with
// "..." where it must be.
std::vector<std::string> StationTableLines(const std::vector<RadioStation>& stations, size_t width);
