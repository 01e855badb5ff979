#pragma once
// The project's own demo station: silent MPEG audio in real time at 128
// kbit/s with a new song title every few seconds, for trying the recorder
// without a station on the internet.

#include <string>
#include <vector>

#include "IcyServer.h"

namespace station {

constexpr int kDemoSecondsPerSong = 6;
// A week; the front end that runs the demo stops it long before.
constexpr int kDemoLifetimeMs = 7 * 24 * 3600 * 1000;

// The made-up "Artist - Song" titles that the demo cycles through.
const std::vector<std::string>& DemoTitles();
IcyServerOptions DemoStationOptions(int lifetimeMs = kDemoLifetimeMs);

}  // namespace station
