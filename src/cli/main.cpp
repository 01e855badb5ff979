// airwavebottler-cli: the headless recorder over the same engine as the
// desktop program, for servers, scripts and end-to-end tests.

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CliOptions.h"
#include "actions/RecorderActions.h"
#include "discovery/PlaylistResolver.h"
#include "CliStartup.h"
#include "text/Format.h"
#include "config/Lang.h"
#include "frontend/LoopFrontEnd.h"
#include "config/Settings.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "text/TextUtil.h"
#include "frontend/Console.h"
#include "engine/StreamAddress.h"

namespace {

// The front end of the headless recorder: console texts become lines on
// standard output, the address box is one string.
class CliFrontEnd : public LoopFrontEnd {
 public:
  std::string address;
  std::vector<std::string> addedAddresses;
  std::atomic<bool> stopRequested{false};
  bool stopApplied = false;
  int recordingsStarted = 0;
  // `resolve` collects the addresses and starts nothing.
  bool resolveOnly = false;
  std::string lastLine;

  void ShowConsoleMessage(const std::string& message) override {
    if (message == lastLine) return;
    lastLine = message;
    std::cout << message << std::endl;
  }
  void SetAddressText(const std::string& text) override { address = text; }
  void AddAddress(const std::string& text) override {
    address = Trim(ReplaceAll(text, "http://", ""));
    addedAddresses.push_back(address);
  }
  void EnableSchedulerTimer() override {}
  void PressStart() override {
    if (!resolveOnly) Start();
  }
  void ShowMessageBox(const std::string& text) override { std::cerr << text << std::endl; }

  // The start action; false with a reason when the address cannot be recorded.
  bool Start() {
    switch (BottleThisStart(address, "")) {
      case StartResult::Abandoned:
        startFailure = "The port in \"" + address + "\" is not a number.";
        return false;
      case StartResult::Started:
        ++recordingsStarted;
        return true;
      default:
        return true;
    }
  }
  std::string startFailure;
};

CliFrontEnd* frontEnd = nullptr;

// SIGINT and SIGTERM are waited for on a thread of their own, which hands the
// stop to the main loop.
void WatchSignals(sigset_t signals) {
  while (true) {
    int received = 0;
    if (sigwait(&signals, &received) != 0) continue;
    frontEnd->stopRequested = true;
    frontEnd->Wake();
  }
}

// Runs the main loop until the recorder is idle; a signal or the deadline
// applies the stop action once.
void RunUntilIdle(CliFrontEnd& cli, std::optional<std::chrono::steady_clock::time_point> deadline) {
  using Clock = std::chrono::steady_clock;
  auto stopDue = [&] {
    return !cli.stopApplied && (cli.stopRequested || (deadline && Clock::now() >= *deadline));
  };
  while (RecorderBusy()) {
    auto limit = std::chrono::milliseconds(60000);
    if (deadline && !cli.stopApplied)
      limit = std::max(std::chrono::milliseconds(1),
                       std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()));
    cli.RunUntil([&] { return !RecorderBusy() || stopDue(); }, limit);
    if (stopDue()) {
      cli.stopApplied = true;
      DisconnectClick();
    }
  }
}

void ApplyOptions(const CliOptions& options) {
  if (options.dest) Settings.DestinationFolder = *options.dest;
  if (options.split) Settings.SplitFiles = true;
  if (options.newFolder) Settings.NewFolder = true;
  if (options.folderFromStream) Settings.FolderFromStreamName = true;
  if (options.deleteIncomplete) Settings.DeleteIncomplete = true;
  if (options.tags) Settings.WriteID3Tag = true;
  if (options.cue) {
    Settings.CreateCUE = true;
    Settings.SplitFiles = false;
  }
  if (options.songlist) {
    Settings.CreateSonglist = true;
    Settings.SonglistHTML = *options.songlist == "html";
  }
  if (options.playlist) {
    Settings.CreatePlaylist = true;
    Settings.PlaylistPLS = *options.playlist == "pls";
  }
  if (options.winamp) Settings.WinampEmulation = true;
  if (options.folderIcon) Settings.UseFolderIcon = true;
  // The one-file recording with a CUE sheet excludes splitting and its folder.
  if (Settings.SplitFiles && Settings.CreateCUE)
    Settings.SplitFiles = false;
  else if (Settings.CreateCUE && Settings.NewFolder)
    Settings.NewFolder = false;
  if (Trim(Settings.DestinationFolder.Get()).empty()) {
    char buffer[4096];
    Settings.DestinationFolder = getcwd(buffer, sizeof buffer) ? buffer : ".";
  }
}

// Runs one recording (and the recordings that a playlist or redirects lead to) to its end.
int Record(CliFrontEnd& cli, const CliOptions& options) {
  std::string dest = Settings.DestinationFolder;
  struct stat info;
  if (::stat(dest.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::cerr << "airwavebottler-cli: the save folder \"" << dest << "\" does not exist" << std::endl;
    return 2;
  }
  cli.address = options.address;
  if (!cli.Start()) {
    std::cout << cli.startFailure << std::endl;
    return 1;
  }
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (options.forSeconds)
    deadline = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(static_cast<int64_t>(*options.forSeconds * 1000));
  RunUntilIdle(cli, deadline);
  if (cli.stopApplied) return 0;
  if (!cli.startFailure.empty()) {
    std::cout << cli.startFailure << std::endl;
    return 1;
  }
  if (cli.recordingsStarted == 0) {
    std::cout << "No stream address was found in the playlist." << std::endl;
    return 1;
  }
  std::string reason = StreamClient.StopReason;
  if (!reason.empty()) {
    // The reason is the last text shown already.
    if (cli.lastLine != reason) std::cout << reason << std::endl;
    return 1;
  }
  return 0;
}

int Resolve(CliFrontEnd& cli, const std::string& address) {
  cli.resolveOnly = true;
  if (!StartPlaylistResolver(Trim(ReplaceAll(address, "http://", "")))) return 1;
  RunUntilIdle(cli, std::nullopt);
  for (const std::string& found : cli.addedAddresses) std::cout << found << std::endl;
  return cli.addedAddresses.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  CliOptions options;
  try {
    options = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& error) {
    std::cerr << "airwavebottler-cli: " << error.what() << "\nTry 'airwavebottler-cli --help'." << std::endl;
    return 2;
  }
  if (options.help) {
    std::cout << CliUsage();
    return 0;
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  CliFrontEnd cli;
  cli.SetPolling(std::nullopt);
  frontEnd = &cli;
  SetFrontEnd(&cli);
  std::thread(WatchSignals, signals).detach();

  try {
    LoadProgramState(options.home);
  } catch (const std::exception& error) {
    std::cerr << "airwavebottler-cli: " << error.what() << std::endl;
    return 2;
  }
  ApplyOptions(options);

  if (options.command == "settings") {
    std::cout << EffectiveSettingsText();
    return 0;
  }
  if (options.command == "languages") {
    std::cout << InstalledLanguagesText();
    return 0;
  }
  // Every worker ends before the front end goes, whichever way main returns.
  struct Shutdown {
    ~Shutdown() { ShutdownEngine(); }
  } shutdown;
  if (options.command == "resolve") return Resolve(cli, options.address);
  if (options.command == "demo") return RunDemo(options, [&](const CliOptions& demo) { return Record(cli, demo); });
  return Record(cli, options);
}
