#pragma once
// What the Radio Browser benchmarks share: a search answer of the API, the
// median of the rounds, and the heap in use.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace radiobench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// glibc's count of the bytes the heap has handed out.
inline size_t HeapInUse() { return mallinfo2().uordblks; }

// Stations with every field the API documents, of the lengths real entries have.
inline std::string RadioBrowserAnswer(int count) {
  nlohmann::json stations = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "%08x-0000-4000-8000-%012x", i, i);
    std::string n = std::to_string(i);
    stations.push_back({{"changeuuid", uuid},
                        {"stationuuid", uuid},
                        {"serveruuid", nullptr},
                        {"name", "Benchmark Radio Station Number " + n},
                        {"url", "http://stream" + n + ".example.org:8000/live/high-quality.mp3"},
                        {"url_resolved", "http://stream" + n + ".example.org:8000/live/high-quality.mp3"},
                        {"homepage", "https://www.station" + n + ".example.org/"},
                        {"favicon", "https://www.station" + n + ".example.org/images/favicon-192x192.png"},
                        {"tags", "pop,rock,80s,90s,classic hits,top 40,adult contemporary"},
                        {"country", "The United Kingdom Of Great Britain And Northern Ireland"},
                        {"countrycode", "GB"},
                        {"iso_3166_2", nullptr},
                        {"state", "England"},
                        {"language", "english"},
                        {"languagecodes", "en"},
                        {"votes", 1000 + i},
                        {"lastchangetime", "2024-01-15 10:22:33"},
                        {"lastchangetime_iso8601", "2024-01-15T10:22:33Z"},
                        {"codec", "MP3"},
                        {"bitrate", 128},
                        {"hls", 0},
                        {"lastcheckok", 1},
                        {"lastchecktime", "2024-03-01 04:05:06"},
                        {"lastchecktime_iso8601", "2024-03-01T04:05:06Z"},
                        {"lastcheckoktime", "2024-03-01 04:05:06"},
                        {"lastcheckoktime_iso8601", "2024-03-01T04:05:06Z"},
                        {"lastlocalchecktime", "2024-03-01 03:00:00"},
                        {"lastlocalchecktime_iso8601", "2024-03-01T03:00:00Z"},
                        {"clicktimestamp", "2024-03-01 12:34:56"},
                        {"clicktimestamp_iso8601", "2024-03-01T12:34:56Z"},
                        {"clickcount", 50 + i},
                        {"clicktrend", -3},
                        {"ssl_error", 0},
                        {"geo_lat", 51.5072},
                        {"geo_long", -0.1276},
                        {"has_extended_info", false}});
  }
  return stations.dump();
}

}  // namespace radiobench
