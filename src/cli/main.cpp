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
#include "CliStartup.h"
#include "text/Format.h"
#include "config/Lang.h"
#include "frontend/LoopFrontEnd.h"
#include "config/Settings.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "text/TextUtil.h"

namespace {

// The front end of the headless recorder: console texts become lines on
// standard output, the address box is one string.
class CliFrontEnd : public LoopFrontEnd {
 public:
  std::string address;
  std::atomic<bool> stopRequested{false};
  bool stopApplied = false;

  void ShowConsoleMessage(const std::string& message) override {
    if (message == lastLine_) return;
    lastLine_ = message;
    std::cout << message << std::endl;
  }
  void SetAddressText(const std::string& text) override { address = text; }
  void AddAddress(const std::string& text) override { address = Trim(ReplaceAll(text, "http://", "")); }
  void EnableSchedulerTimer() override {}
  void PressStart() override { Start(); }
  void ShowMessageBox(const std::string& text) override { std::cerr << text << std::endl; }

  // The start action: a playlist address is resolved first (its last stream
  // address is recorded), a stream address is parsed and recorded.
  // False with a reason when no recording could start.
  bool Start() {
    if (StreamClient.IsConnected || RecordingActive()) return true;
    std::string target = Trim(ReplaceAll(address, "http://", ""));
    if (IsPlaylistAddress(target)) {
      std::vector<std::string> found = ResolvePlaylistAddress(target);
      if (found.empty()) {
        startFailure = "No stream address was found in the playlist.";
        return false;
      }
      target = Trim(ReplaceAll(found.back(), "http://", ""));
      address = target;
    }
    if (!ParseStreamAddress(target)) {
      startFailure = "The port in \"" + target + "\" is not a number.";
      return false;
    }
    StartRecording();
    return true;
  }
  std::string startFailure;

  // The stop action: closes the connection; the worker then ends the recording.
  void Stop() {
    if (!StreamClient.IsConnected) return;
    stopApplied = true;
    // Shown before the close: the worker's read fails at once and its
    // reason then replaces every later text.
    SetConsoleMessage(Lang.Disconnected);
    StreamClient.CloseConnection();
  }

 private:
  std::string lastLine_;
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

// Runs one recording (and the recordings that redirects lead to) to its end.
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
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  if (options.forSeconds)
    deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(*options.forSeconds * 1000));
  bool lengthReached = false;
  while (RecordingActive()) {
    // The loop sleeps until a task, a signal or the deadline; only a stop
    // that waits for the worker to connect looks again every 50 ms.
    auto limit = std::chrono::milliseconds(60000);
    if (deadline && !lengthReached)
      limit = std::max(std::chrono::milliseconds(1),
                       std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()));
    if ((cli.stopRequested || lengthReached) && !cli.stopApplied) limit = std::chrono::milliseconds(50);
    cli.RunUntil(
        [&] {
          return !RecordingActive() || (cli.stopRequested && !cli.stopApplied) ||
                 (deadline && Clock::now() >= *deadline && !lengthReached);
        },
        limit);
    if (deadline && Clock::now() >= *deadline) lengthReached = true;
    // A stop asked for while the worker still connects is applied once it is connected.
    if ((cli.stopRequested || lengthReached) && !cli.stopApplied) cli.Stop();
    if (!RecordingActive()) {
      // The worker may still hand over a redirect's new start.
      WaitForRecordingThread();
      cli.RunPending();
    }
  }
  WaitForRecordingThread();
  cli.RunPending();
  if (cli.stopApplied) return 0;
  std::string reason = StreamClient.StopReason;
  if (!reason.empty()) {
    std::cout << reason << std::endl;
    return 1;
  }
  return 0;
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
  if (options.command == "resolve") {
    std::vector<std::string> found = ResolvePlaylistAddress(Trim(ReplaceAll(options.address, "http://", "")));
    cli.RunPending();
    // As they would go into the address list.
    for (const std::string& address : found) std::cout << Trim(ReplaceAll(address, "http://", "")) << std::endl;
    return found.empty() ? 1 : 0;
  }
  if (options.command == "demo") return RunDemo(options, [&](const CliOptions& demo) { return Record(cli, demo); });
  return Record(cli, options);
}
