// The cost of a statistics window refreshing every 10 ms during a real-time
// recording, beside the program idle and the same recording without it, all
// in one run. The program's windows run in this process (on the offscreen
// platform unless QT_QPA_PLATFORM names another, e.g. xcb under Xvfb) and
// record a 128 kbit/s stream of the in-process ICY server. The figures are
// the GUI thread's CPU time, where the windows do their work, as a share of
// one core; the process's CPU time (server and recording worker included) is
// shown beside them.
//
// It also counts the GUI thread's memory allocations: per rebuild of the
// report, of the song information and of the ripped-songs grid, and per
// refresh of the window, at the real-time rate and at a hundred times that
// rate (with as many songs), so that an allocation per byte of the stream
// would show. An empty 10 ms timer is measured too: what waking the program
// that often costs by itself.
//
//   statistics_window_bench [--seconds N] [--dir DIR]

#include <sys/resource.h>
#include <time.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "Application.h"
#include "IcyServer.h"
#include "DesktopProgram.h"
#include "MpegFrames.h"
#include "StatisticsForm.h"
#include "actions/RecorderActions.h"
#include "config/ProgramFolder.h"
#include "config/Settings.h"
#include "display/SongGrid.h"
#include "display/SongInfo.h"
#include "engine/RecordingSnapshot.h"
#include "engine/StatisticsReport.h"
#include "engine/StreamClient.h"
#include "frontend/Worker.h"

namespace fs = std::filesystem;

// Allocations made by the thread that counts them (the GUI thread).
namespace {
thread_local uint64_t allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kMetaint = 16000;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Serve(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool ServeUntil(const std::function<bool()>& done, int limitMs) {
  const double until = WallSeconds() + limitMs / 1000.0;
  while (!done()) {
    if (WallSeconds() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

station::IcyServerOptions Station(double speed) {
  station::IcyServerOptions options;
  options.headers = {"icy-name:Bench Radio", "icy-genre:Bench", "icy-br:128", "content-type:audio/mpeg",
                     "icy-metaint:" + std::to_string(kMetaint)};
  options.metaInterval = kMetaint;
  options.audio = station::MpegFrameStream;
  // A new title every ten seconds, whatever the speed: the song list grows
  // alike in both recordings.
  const uint64_t blocksPerTitle = static_cast<uint64_t>(10 * speed);
  options.metadata = [blocksPerTitle](uint64_t block) {
    return "StreamTitle='Bench Artist - Song " + std::to_string(block / blocksPerTitle) + "';";
  };
  options.bytesPerSecond = static_cast<double>(station::kMpegBytesPerSecond) * speed;
  options.burstBytes = 4 * kMetaint;
  options.lifetimeMs = 3600 * 1000;
  return options;
}

struct Phase {
  std::string name;
  double seconds = 0;
  double guiCpu = 0;
  double processCpu = 0;
  uint64_t allocations = 0;
  uint64_t refreshes = 0;
  int64_t streamBytes = 0;
  double GuiShare() const { return 100.0 * guiCpu / seconds; }
  double ProcessShare() const { return 100.0 * processCpu / seconds; }
  double AllocationsPerSecond() const { return static_cast<double>(allocations) / seconds; }
};

// Allocations of one call of `build` on this thread.
template <typename F>
uint64_t AllocationsOf(F&& build) {
  const uint64_t before = allocations;
  auto result = build();
  const uint64_t count = allocations - before;
  (void)result;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  fs::path dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::cerr << "usage: statistics_window_bench [--seconds N] [--dir DIR]\n";
      return 2;
    }
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  // A program folder of its own: the built System/ and a settings file that
  // records into it.
  char pattern[] = "awb-statbench.XXXXXX";
  const fs::path home = dir / pattern;
  std::string homeText = home.string();
  if (!mkdtemp(homeText.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::copy(fs::path(ExecutableFolder()) / "System", fs::path(homeText) / "System", fs::copy_options::recursive);
  fs::create_directories(fs::path(homeText) / "rec");
  {
    std::ofstream settings(fs::path(homeText) / "System/settings.ini", std::ios::binary);
    settings << "[Main Settings]\r\nLanguage=English\r\nBrowser Refresh=0\r\n[File Settings]\r\nDestination Folder="
             << homeText << "/rec\r\n[ShoutCast]\r\nAddress List=\r\n";
  }

  Application application(argc, argv);
  std::vector<Phase> phases;
  {
    DesktopProgram program(homeText);
    TMainFRM& main = program.Main();
    main.show();
    program.SongList().Toggle();
    TStatisticsFRM* statistics = nullptr;
    uint64_t refreshes = 0;
    // Past the fade-in and the first layout.
    Serve(1500);

    auto measure = [&](const std::string& name) {
      Phase phase;
      phase.name = name;
      const uint64_t refreshesBefore = refreshes;
      const int64_t bytesBefore = StreamClient.TotalRead;
      const double wall = WallSeconds(), gui = ThreadCpuSeconds(), process = ProcessCpuSeconds();
      const uint64_t allocs = allocations;
      Serve(seconds * 1000);
      phase.seconds = WallSeconds() - wall;
      phase.guiCpu = ThreadCpuSeconds() - gui;
      phase.processCpu = ProcessCpuSeconds() - process;
      phase.allocations = allocations - allocs;
      phase.refreshes = refreshes - refreshesBefore;
      phase.streamBytes = StreamClient.TotalRead - bytesBefore;
      phases.push_back(phase);
    };
    auto record = [&](const station::IcyServer& server) {
      main.AddressCB->setEditText(QString("127.0.0.1:%1/").arg(server.Port()));
      main.BottleThisStart();
      // The songs of an earlier recording stay until this one has connected.
      return ServeUntil([&server] {
        return server.ConnectionCount() > 0 && StreamClient.IsConnected && StreamClient.SongCount >= 1;
      }, 20000);
    };
    auto stop = [&] {
      main.DisconnectClick();
      return ServeUntil([] { return !RecorderBusy() && RunningWorkers() == 0; }, 20000);
    };
    auto openStatistics = [&] {
      main.InfoBtnClick();
      statistics = main.findChildren<TStatisticsFRM*>().constLast();
      statistics->TimerTime->setValue(10);
      QObject::connect(statistics->RefreshTimer, &QTimer::timeout, [&refreshes] { ++refreshes; });
    };

    // The core's texts of the window: allocations of one rebuild each.
    auto probe = [] {
      const uint64_t report = AllocationsOf([] { return BuildStatisticsReport(); });
      const uint64_t songInfo = AllocationsOf([] { return SongInfoText(TakeRecordingSnapshot(), Now()); });
      const uint64_t grid = AllocationsOf([] { return SongGridRows(TakeRecordingSnapshot(), Now()); });
      std::printf("allocations per rebuild after %lld stream bytes and %d songs: report %llu, song information "
                  "%llu, grid %llu\n",
                  static_cast<long long>(StreamClient.TotalRead.Get()), StreamClient.SongCount.Get(),
                  static_cast<unsigned long long>(report), static_cast<unsigned long long>(songInfo),
                  static_cast<unsigned long long>(grid));
    };

    // No worker outlives the windows, whatever went wrong.
    auto fail = [](const char* what) {
      std::cerr << what << "\n";
      ShutdownEngine();
      return 1;
    };

    measure("idle, no recording");
    {
      station::IcyServer server(Station(1.0));
      if (!record(server)) return fail("the real-time recording did not start");
      Serve(1000);
      measure("real-time recording");
      {
        // What waking the GUI thread every 10 ms costs by itself.
        QTimer bare;
        bare.setInterval(10);
        QObject::connect(&bare, &QTimer::timeout, [&refreshes] { ++refreshes; });
        bare.start();
        measure("real-time recording, an empty 10 ms timer");
      }
      openStatistics();
      Serve(500);
      measure("real-time recording, statistics every 10 ms");
      statistics->Tabs->setCurrentWidget(statistics->SongInfoTab);
      measure("the same, on the Song Info tab");
      statistics->Tabs->setCurrentWidget(statistics->StatisticsTab);

      probe();
      if (!stop()) return fail("the real-time recording did not end");
    }
    {
      station::IcyServer server(Station(100.0));
      if (!record(server)) return fail("the fast recording did not start");
      statistics->hide();
      Serve(1000);
      measure("100x real time");
      statistics->show();
      Serve(500);
      measure("100x real time, statistics every 10 ms");
      probe();
      if (!stop()) return fail("the fast recording did not end");
    }
    delete statistics;
    ShutdownEngine();
  }

  std::printf("\nplatform %s, %d s per phase\n", qgetenv("QT_QPA_PLATFORM").constData(), seconds);
  std::printf("%-46s %9s %9s %12s %10s %12s\n", "phase", "GUI CPU", "process", "stream B/s", "refreshes",
              "allocs/s");
  for (const Phase& p : phases)
    std::printf("%-46s %8.2f%% %8.2f%% %12.0f %10llu %12.0f\n", p.name.c_str(), p.GuiShare(), p.ProcessShare(),
                static_cast<double>(p.streamBytes) / p.seconds, static_cast<unsigned long long>(p.refreshes),
                p.AllocationsPerSecond());
  const Phase& idle = phases[0];
  const Phase& recording = phases[1];
  const Phase& timer = phases[2];
  const Phase& window = phases[3];
  const Phase& fast = phases[5];
  const Phase& fastWindow = phases[6];
  const double cost = window.GuiShare() - recording.GuiShare();
  // Allocations of the window per refresh: beyond those of the same recording without it.
  auto perRefresh = [](const Phase& with, const Phase& without) {
    return with.refreshes ? (with.AllocationsPerSecond() - without.AllocationsPerSecond()) * with.seconds /
                                static_cast<double>(with.refreshes)
                          : 0.0;
  };
  std::printf("\nidle: %.2f%% of one core (GUI thread)\n", idle.GuiShare());
  std::printf("statistics window every 10 ms: +%.2f%% of one core over the recording without it (goal: < 2%%) %s\n",
              cost, cost < 2.0 ? "met" : "NOT met");
  std::printf("of which waking every 10 ms costs by itself: %.2f%%; the window's own work: %.2f%%\n",
              timer.GuiShare() - recording.GuiShare(), window.GuiShare() - timer.GuiShare());
  std::printf("at 100x real time the window costs +%.2f%%\n", fastWindow.GuiShare() - fast.GuiShare());
  std::printf("allocations per refresh of the window: %.1f at real time, %.1f at 100x real time\n",
              perRefresh(window, recording), perRefresh(fastWindow, fast));
  fs::remove_all(homeText);
  return cost < 2.0 ? 0 : 1;
}
