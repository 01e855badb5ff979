// A Radio Browser search of 1000 stations: the time to read the answer from
// a local HTTPS server (the reference), to decode it, and to lay it out as
// the headless recorder's table, and the memory the 1000 stations hold.
//
//   radio_browser_bench [--stations N] [--rounds N]
//
// Prints the median of each, the decode and the table together as a share
// of the read, and a document-tree parse of the same answer (nlohmann's
// json::parse) for comparison with the streaming decoder.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RadioBrowserBench.h"
#include "RadioBrowserTestServer.h"
#include "TempDir.h"
#include "config/Settings.h"
#include "discovery/RadioBrowser.h"
#include "display/StationTable.h"
#include "net/TlsSession.h"

using namespace radiobench;

int main(int argc, char** argv) {
  int count = 1000;
  int rounds = 15;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--stations") == 0) count = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  const std::string body = RadioBrowserAnswer(count);

  TempDir folder;
  TestCa ca;
  ca.WriteCertificate(folder / "ca.pem");
  SetExtraCaFile(folder / "ca.pem");
  RadioBrowserTestServer server(ca, "[]", std::chrono::minutes(10));
  server.Route("/json/stations/search", [&](const auto&) { return RadioBrowserTestServer::Json(body); });
  Settings.RadioBrowserServer = server.Server().Text();

  std::vector<double> read, decode, table, tree;
  size_t held = 0;
  for (int round = 0; round <= rounds; ++round) {
    Clock::time_point start = Clock::now();
    WebAnswer answer = AskDirectory(StationSearchPath({}), {server.Server()}, {});
    Clock::time_point received = Clock::now();
    if (answer.Failure != DirectoryFailure::None || answer.Body != body) {
      std::fprintf(stderr, "radio_browser_bench: the answer did not come: %s\n", answer.Error.c_str());
      return 1;
    }
    const size_t before = HeapInUse();
    StationList list = DecodeStations(answer.Body);
    Clock::time_point decoded = Clock::now();
    const size_t after = HeapInUse();
    std::vector<std::string> lines = StationTableLines(list.Stations, 200);
    Clock::time_point laidOut = Clock::now();
    if (list.Stations.size() != static_cast<size_t>(count) || lines.size() != list.Stations.size() + 1) {
      std::fprintf(stderr, "radio_browser_bench: %zu stations decoded\n", list.Stations.size());
      return 1;
    }
    Clock::time_point treeStart = Clock::now();
    nlohmann::json document = nlohmann::json::parse(answer.Body);
    Clock::time_point treeEnd = Clock::now();
    if (round == 0) continue;  // warm-up
    read.push_back(Ms(received - start));
    decode.push_back(Ms(decoded - received));
    table.push_back(Ms(laidOut - decoded));
    tree.push_back(Ms(treeEnd - treeStart));
    held = after - before;
  }

  const double shown = Median(decode) + Median(table);
  std::printf("answer: %d stations, %.2f MiB of JSON; median of %d rounds\n", count, body.size() / 1048576.0, rounds);
  std::printf("read over HTTPS (reference)  %8.2f ms\n", Median(read));
  std::printf("decode                       %8.2f ms\n", Median(decode));
  std::printf("table of 200 columns         %8.2f ms\n", Median(table));
  std::printf("decode + table               %8.2f ms  = %.2f of the read\n", shown, shown / Median(read));
  std::printf("document-tree parse          %8.2f ms  (decode: %.2f of it)\n", Median(tree),
              Median(decode) / Median(tree));
  std::printf("memory held by the stations  %8.2f MiB\n", held / 1048576.0);
  return 0;
}
