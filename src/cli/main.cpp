// airwavebottler-cli: the headless recorder over the same engine as the
// desktop program, for servers, scripts and end-to-end tests.

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CliDirectory.h"
#include "CliOptions.h"
#include "CliOutput.h"
#include "CliStartup.h"
#include "actions/RecorderActions.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "config/Version.h"
#include "discovery/PlaylistResolver.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "net/HostPort.h"
#include "net/TlsSession.h"
#include "frontend/FrontEndRequests.h"
#include "frontend/LoopFrontEnd.h"
#include "text/TextUtil.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often the status line is refreshed while a recording runs on a terminal.
constexpr std::chrono::milliseconds kStatusTick{500};
// --for beyond this many seconds (about 30 years) is as good as no end.
constexpr double kLongestRun = 1e9;

constexpr const char* kNoStreamAddress = "No stream address was found in the playlist.";

// The front end of the headless recorder: console texts go to the output,
// the address box is one string, and no recent list is kept.
class CliFrontEnd : public LoopFrontEnd, public FrontEndRequests {
 public:
  explicit CliFrontEnd(bool terminal) : output(terminal) {}

  CliOutput output;
  std::string address;
  std::vector<std::string> addedAddresses;
  std::atomic<bool> stopRequested{false};
  bool stopApplied = false;
  int recordingsStarted = 0;
  // `resolve` collects the addresses and starts nothing.
  bool resolveOnly = false;
  // The last console text as the engine gave it.
  std::string lastText;
  std::string startFailure;
  // A text that may be why the run ends (a recording's stop reason, a
  // playlist's failure) waits here: printed as a status text when another
  // text follows, it goes to standard error instead when it stays the last.
  std::optional<std::string> heldText;

  void ShowConsoleMessage(const std::string& message) override {
    if (message == lastText) return;
    lastText = message;
    PrintHeldText();
    const std::string reason = StreamClient.StopReason.Get();
    if ((!reason.empty() && message == reason) || !RecordingActive())
      heldText = message;
    else
      output.ConsoleText(message);
  }
  void PrintHeldText() {
    if (heldText) output.ConsoleText(*std::exchange(heldText, std::nullopt));
  }
  // The held text as a reason for the end of the run: none when it is only
  // the resolver's word that a playlist gave nothing, for which this
  // program has words of its own, which say more.
  std::optional<std::string> HeldReason() const {
    if (heldText && *heldText == Lang.PlaylistNotFetched.Get()) return std::nullopt;
    return heldText;
  }
  // Why the run failed, on standard error, as its last line.
  void PrintReason(const std::string& reason) {
    // The held text goes first, unless it is the reason or gives way to it.
    if (heldText != reason && HeldReason()) PrintHeldText();
    heldText.reset();
    output.ErrorLine(reason);
  }
  void SetAddressText(const std::string& text) override { address = text; }
  void RefillAddressBox(const std::vector<std::string>&, const std::string& text) override {
    address = text;
    addedAddresses.push_back(address);
  }
  bool KeepsRecentAddresses() const override { return false; }
  void EnableSchedulerTimer() override {}
  void PressStart() override {
    if (!resolveOnly) Start();
  }
  void ShowMessageBox(const std::string& text) override { output.ErrorLine(text); }

  // The start action; false with a reason when the address cannot be recorded.
  bool Start() {
    switch (BottleThisStart(address, "")) {
      case StartResult::Abandoned:
        startFailure = "The port in \"" + address + "\" is not a number.";
        return false;
      case StartResult::NoAddress:
        startFailure = "No stream address was given.";
        return false;
      case StartResult::Started:
        ++recordingsStarted;
        return true;
      default:
        return true;
    }
  }

  // A signal, or a reader of standard output that has gone.
  bool StopWanted() const { return stopRequested || output.Failed(); }
};

// The front end for the signal thread; cleared before the front end goes.
std::mutex frontEndMutex;
CliFrontEnd* signalTarget = nullptr;

// SIGINT, SIGTERM and SIGHUP are waited for on a thread of their own, which
// hands the stop to the main loop. A posted task (not a bare wake-up) makes
// sure the loop sees it even when it is just about to wait.
void WatchSignals(sigset_t signals) {
  while (true) {
    int received = 0;
    if (sigwait(&signals, &received) != 0) continue;
    std::lock_guard lock(frontEndMutex);
    if (!signalTarget) continue;
    signalTarget->stopRequested = true;
    signalTarget->Post([] {});
  }
}

// Runs the main loop until the recorder is idle; a signal or the deadline
// applies the stop action once. On a terminal the status line is refreshed
// on a timer while a recording runs; otherwise the loop only wakes for the
// engine's requests, a signal or the deadline.
void RunUntilIdle(CliFrontEnd& cli, std::optional<SteadyClock::time_point> deadline) {
  auto stopDue = [&] {
    return !cli.stopApplied && (cli.StopWanted() || (deadline && SteadyClock::now() >= *deadline));
  };
  while (RecorderBusy()) {
    auto limit = std::chrono::milliseconds(60000);
    if (deadline && !cli.stopApplied)
      limit = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - SteadyClock::now()),
                         std::chrono::milliseconds(1), limit);
    const bool ticking = cli.output.Terminal() && RecordingActive();
    if (ticking) limit = std::min(limit, kStatusTick);
    // A recording that starts or ends meanwhile changes whether the loop ticks.
    auto tickingChanged = [&] { return cli.output.Terminal() && RecordingActive() != ticking; };
    cli.RunUntil([&] { return !RecorderBusy() || stopDue() || tickingChanged(); }, limit);
    if (stopDue()) {
      cli.stopApplied = true;
      DisconnectClick();
    }
    cli.output.Refresh();
  }
}

// Runs one recording (and the recordings that a playlist or redirects lead to) to its end.
int Record(CliFrontEnd& cli, const CliOptions& options) {
  std::string dest = Settings.DestinationFolder;
  struct stat info;
  if (::stat(dest.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    cli.output.ErrorLine("airwavebottler-cli: the save folder \"" + dest + "\" does not exist");
    return 2;
  }
  cli.address = options.address;
  if (!cli.Start()) {
    cli.PrintReason(cli.startFailure);
    return 1;
  }
  std::optional<SteadyClock::time_point> deadline;
  if (options.forSeconds && *options.forSeconds < kLongestRun)
    deadline = SteadyClock::now() + std::chrono::milliseconds(static_cast<int64_t>(*options.forSeconds * 1000));
  RunUntilIdle(cli, deadline);
  cli.output.Finish();
  // The last word: a start that was abandoned, the text that ended the run
  // (a stop reason, or why a playlist gave nothing), or the last recording's reason.
  std::string reason = !cli.startFailure.empty()   ? cli.startFailure
                       : cli.HeldReason()           ? *cli.HeldReason()
                       : cli.recordingsStarted == 0 ? kNoStreamAddress
                                                    : StreamClient.StopReason.Get();
  // A document that could not be written is a failure however the recording
  // ended; the engine's last text (its stop reason) names it.
  const bool documentLost = !StreamClient.DocumentFailure.Empty();
  if ((cli.stopApplied && !documentLost) || reason.empty()) {
    cli.PrintHeldText();
    return documentLost ? 1 : 0;
  }
  cli.PrintReason(reason);
  return 1;
}

int Resolve(CliFrontEnd& cli, const std::string& address) {
  cli.resolveOnly = true;
  if (!StartPlaylistResolver(Trim(WithoutHttpScheme(address)))) {
    cli.PrintReason(cli.HeldReason() ? *cli.HeldReason()
                                     : "\"" + address +
                                           "\" is no playlist address (.pls, .m3u or .xspf, with a port that is a number).");
    return 1;
  }
  RunUntilIdle(cli, std::nullopt);
  if (cli.stopApplied) return 0;
  for (const std::string& found : cli.addedAddresses) cli.output.Line(found);
  if (!cli.addedAddresses.empty()) return 0;
  cli.PrintReason(cli.HeldReason() ? *cli.HeldReason() : kNoStreamAddress);
  return 1;
}

// Everything after the command line, with the front end installed.
int Run(CliFrontEnd& cli, const CliOptions& options) {
  try {
    LoadProgramState(options.home);
  } catch (const std::exception& error) {
    cli.output.ErrorLine(std::string("airwavebottler-cli: ") + error.what());
    return 2;
  }
  if (options.command == "demo") ApplyDemoSettings(options);
  ApplyOptions(options);
  if (options.caFile) {
    // Checked here, so that a mistyped name is a usage error and not the
    // stop reason of the first https connection. A FIFO is refused without
    // being opened for reading, which would wait for a writer.
    if (std::optional<std::string> problem = CaFileProblem(*options.caFile)) {
      cli.output.ErrorLine("airwavebottler-cli: --ca-file: " + *problem);
      return 2;
    }
    SetExtraCaFile(*options.caFile);
  }

  if (options.command == "settings") {
    for (const std::string& line : Explode("\n", EffectiveSettingsText()))
      if (!line.empty()) cli.output.Line(line);
    return 0;
  }
  if (options.command == "languages") {
    for (const std::string& line : Explode("\n", InstalledLanguagesText()))
      if (!line.empty()) cli.output.Line(line);
    return 0;
  }
  if (options.command == "resolve") return Resolve(cli, options.address);
  auto stopWanted = [&cli] { return cli.StopWanted(); };
  if (options.command == "search") return SearchDirectory(cli, cli.output, options.directory, stopWanted);
  if (options.directory.station) {
    int status = 0;
    std::optional<std::string> address =
        LookUpStationAddress(cli, cli.output, *options.directory.station, stopWanted, status);
    if (!address) return status;
    CliOptions station = options;
    station.address = *address;
    return Record(cli, station);
  }
  if (options.command == "demo") {
    std::unique_ptr<station::IcyServer> server = StartDemoStation(options);
    cli.output.Line("Demo station on 127.0.0.1:" + std::to_string(server->Port()) + ", recording into " +
                    Settings.DestinationFolder.Get());
    CliOptions demo = options;
    demo.address = "127.0.0.1:" + std::to_string(server->Port()) + "/";
    return Record(cli, demo);
  }
  return Record(cli, options);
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
  if (options.version) {
    std::cout << "airwavebottler-cli " << ProgramVersion() << std::endl;
    return 0;
  }

  // Blocked in every thread: SIGINT, SIGTERM and SIGHUP (the terminal has
  // gone) are taken by the signal thread, and a write to a closed pipe fails
  // (EPIPE) instead of killing the program before the recording is finished.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  sigset_t blocked = signals;
  sigaddset(&blocked, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

  CliFrontEnd cli(CliOutput::StandardOutputIsTerminal());
  cli.SetPolling(std::nullopt);
  SetTaskQueue(&cli);
  SetFrontEndRequests(&cli);
  struct SignalTarget {
    explicit SignalTarget(CliFrontEnd* target) {
      std::lock_guard lock(frontEndMutex);
      signalTarget = target;
    }
    ~SignalTarget() {
      std::lock_guard lock(frontEndMutex);
      signalTarget = nullptr;
    }
  } signalTarget(&cli);
  // Every worker ends before the front end goes, whichever way main leaves.
  struct Shutdown {
    ~Shutdown() {
      try {
        ShutdownEngine();
      } catch (const std::exception& error) {
        std::cerr << "airwavebottler-cli: " << error.what() << std::endl;
      }
    }
  } shutdown;

  try {
    std::thread(WatchSignals, signals).detach();
    return Run(cli, options);
  } catch (const std::exception& error) {
    cli.output.ErrorLine(std::string("airwavebottler-cli: ") + error.what());
    return 1;
  }
}
