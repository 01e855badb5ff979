// The desktop search pane with a search of 1000 stations: the time to read
// the answer from a local HTTPS server (the reference), to decode it, and to
// show it (the pane's table filled and its rows in view painted), and the
// memory that the shown stations hold. The pane runs in this process on the
// offscreen platform unless QT_QPA_PLATFORM names another.
//
//   station_pane_bench [--stations N] [--rounds N]
//
// Prints the median of each, and the decode and the showing together as a
// share of the read.

#include <malloc.h>

#include <QApplication>
#include <QHeaderView>
#include <QLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RadioBrowserBench.h"
#include "RadioBrowserForm.h"
#include "RadioBrowserTestServer.h"
#include "TempDir.h"
#include "config/Settings.h"
#include "discovery/RadioBrowser.h"
#include "net/TlsSession.h"

using namespace radiobench;

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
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

  // Never shown: the icons of the rows in view, which only a shown pane
  // fetches, would go to the answer's made-up sites.
  TRadioBrowserFRM pane;
  pane.layout()->activate();
  std::vector<double> read, decode, shown;
  size_t held = 0;
  for (int round = 0; round <= rounds; ++round) {
    pane.Results().SetStations({});
    Clock::time_point start = Clock::now();
    WebAnswer answer = AskDirectory(StationSearchPath({}), {server.Server()}, {});
    Clock::time_point received = Clock::now();
    if (answer.Failure != DirectoryFailure::None || answer.Body != body) {
      std::fprintf(stderr, "station_pane_bench: the answer did not come: %s\n", answer.Error.c_str());
      return 1;
    }
    const size_t before = HeapInUse();
    StationList list = DecodeStations(answer.Body);
    Clock::time_point decoded = Clock::now();
    pane.Results().SetStations(std::move(list.Stations));
    const QPixmap painted = pane.ResultsGrid->grab();
    Clock::time_point filled = Clock::now();
    const size_t after = HeapInUse();
    if (pane.Results().rowCount() != count || painted.isNull()) {
      std::fprintf(stderr, "station_pane_bench: %d stations shown\n", pane.Results().rowCount());
      return 1;
    }
    if (round == 0) continue;  // warm-up
    read.push_back(Ms(received - start));
    decode.push_back(Ms(decoded - received));
    shown.push_back(Ms(filled - decoded));
    held = after - before;
  }

  const double total = Median(decode) + Median(shown);
  std::printf("answer: %d stations, %.2f MiB of JSON; median of %d rounds\n", count, body.size() / 1048576.0, rounds);
  std::printf("read over HTTPS (reference)  %8.2f ms\n", Median(read));
  std::printf("decode                       %8.2f ms\n", Median(decode));
  std::printf("shown in the pane's table    %8.2f ms\n", Median(shown));
  std::printf("decode + shown               %8.2f ms  = %.2f of the read\n", total, total / Median(read));
  std::printf("memory held by the shown     %8.2f MiB\n", held / 1048576.0);
  return 0;
}
