// Stop latency of airwavebottler-cli: the time from SIGINT to the end of the
// process, which comes after the recording's end (FinishRecording with its
// song list and playlist). Two cases: a stream that flows in real time, and
// a server that has gone silent, so that the worker waits in a read.
//
//   stop_latency_bench [--trials N] [--dir DIR] [--bin DIR]

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "IcyServer.h"
#include "MpegFrames.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMetaint = 16000;
constexpr int kBlocksPerTitle = 2;

std::string TitleOf(uint64_t block) {
  const uint64_t song = block / kBlocksPerTitle;
  return "Stop Artist " + std::to_string(song) + " - Song " + std::to_string(song);
}

station::IcyServerOptions StationOptions(bool stall) {
  station::IcyServerOptions options;
  options.headers = {"icy-name:Stop Bench", "content-type:audio/mpeg", "icy-metaint:16000"};
  options.metaInterval = kMetaint;
  options.audio = station::MpegFrameStream;
  options.metadata = [](uint64_t block) { return "StreamTitle='" + TitleOf(block) + "';StreamUrl='';"; };
  options.bytesPerSecond = station::kMpegBytesPerSecond;
  options.burstBytes = 4 * kMetaint;  // as Icecast fills a player's buffer
  options.lifetimeMs = 120'000;
  if (stall) {
    // Three blocks with their metadata, then nothing.
    uint64_t bytes = 0;
    for (uint64_t block = 0; block < 3; ++block) {
      bytes += kMetaint + station::IcyMetadataBlock(options.metadata(block)).size();
    }
    options.stallAfterStreamBytes = bytes;
  }
  return options;
}

// Waits until the output file has a line equal to `line`; false after `ms`.
bool WaitForLine(const fs::path& file, const std::string& line, int ms) {
  const auto until = bench::Clock::now() + std::chrono::milliseconds(ms);
  while (bench::Clock::now() < until) {
    const std::string text = "\n" + bench::ReadFile(file);
    if (text.find("\n" + line + "\n") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int trials = 10;
  fs::path dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  fs::path bin = bench::ExecutableFolder();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trials" && i + 1 < argc) {
      trials = std::atoi(argv[++i]);
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else {
      std::cerr << "usage: stop_latency_bench [--trials N] [--dir DIR] [--bin DIR]\n";
      return 2;
    }
  }
  const fs::path cli = bin / "airwavebottler-cli";
  std::string pattern = (dir / "awb-stop-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path work = pattern;
  std::mt19937 random(12345);
  bool ok = true;

  for (bool stall : {false, true}) {
    const char* name = stall ? "silent server (worker waits in a read)" : "stream flowing in real time";
    std::vector<double> latenciesMs;
    for (int trial = 0; trial < trials && ok; ++trial) {
      const fs::path dest = work / "dest";
      fs::remove_all(dest);
      fs::create_directories(dest);
      station::IcyServer server(StationOptions(stall));
      const fs::path output = work / "output.txt";
      bench::ChildProcess child({cli.string(), "record", "127.0.0.1:" + std::to_string(server.Port()) + "/",
                                 "--split", "--tags", "--songlist", "html", "--playlist", "pls", "--dest",
                                 dest.string()},
                                output);
      // Two songs in, so that the end has a song list and a playlist to write.
      if (!WaitForLine(output, TitleOf(kBlocksPerTitle), 20000)) {
        std::cerr << "the recording did not reach its second song:\n" << bench::ReadFile(output) << "\n";
        ok = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 800)(random)));
      const auto signalled = bench::Clock::now();
      ::kill(child.Pid(), SIGINT);
      const bench::ChildResult result = child.Wait(signalled);
      if (result.exitStatus != 0) {
        std::cerr << "exit status " << result.exitStatus << " after SIGINT:\n" << bench::ReadFile(output) << "\n";
        ok = false;
        break;
      }
      // The end of the recording ran before the exit: its documents are there.
      bool songList = false, playlist = false;
      for (const auto& entry : fs::directory_iterator(dest)) {
        songList |= entry.path().extension() == ".html";
        playlist |= entry.path().extension() == ".pls";
      }
      if (!songList || !playlist) {
        std::cerr << "no song list or playlist after the stop:\n" << bench::ReadFile(output) << "\n";
        ok = false;
        break;
      }
      latenciesMs.push_back(result.wallSeconds * 1000);
    }
    if (!ok) break;
    std::sort(latenciesMs.begin(), latenciesMs.end());
    std::printf("%s: SIGINT to exit over %d trials: median %.1f ms, max %.1f ms, min %.1f ms (goal < 100 ms)\n",
                name, trials, latenciesMs[latenciesMs.size() / 2], latenciesMs.back(), latenciesMs.front());
  }
  fs::remove_all(work);
  return ok ? 0 : 1;
}
