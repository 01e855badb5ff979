// The engine's lifecycle as every front end uses it: the start and stop
// actions at each stage of a recording, redirects, hand-offs to the main
// thread that fail, and the shutdown with each kind of worker still running.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "DirectoryServer.h"
#include "IcyServer.h"
#include "PlaylistServer.h"
#include "RecordingHarness.h"
#include "TempDir.h"
#include "actions/RecorderActions.h"
#include "config/AddressBook.h"
#include "config/IniFile.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "discovery/DirectoryNavigation.h"
#include "discovery/PlaylistResolver.h"
#include "display/StatusTexts.h"
#include "engine/StreamAddress.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "frontend/Console.h"
#include "frontend/Worker.h"

using station::IcyServer;
using station::IcyServerOptions;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMetaint = 1000;

IcyServerOptions Station() {
  IcyServerOptions options;
  options.headers = {"icy-name:Life", "content-type:audio/mpeg", "icy-metaint:" + std::to_string(kMetaint)};
  options.metaInterval = kMetaint;
  options.metadata = [](uint64_t block) -> std::string {
    return block < 1 ? "" : "StreamTitle='Song " + std::to_string(block / 2) + "';";
  };
  return options;
}

class LifecycleTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetEngineTimeoutsForTesting({2500, 25000});
    frontEnd.onStart = [this] { BottleThisStart(frontEnd.addressTexts.empty() ? "" : frontEnd.addressTexts.back(), ""); };
  }

  static std::string Address(int port, const std::string& path = "") {
    return "127.0.0.1:" + std::to_string(port) + "/" + path;
  }

  // Stops as the stop button does and returns how long the recording took to end.
  Clock::duration StopAndWait() {
    const auto stopped = Clock::now();
    EXPECT_TRUE(DisconnectClick());
    EXPECT_TRUE(RunUntilEngineIdle(frontEnd, 20000));
    return Clock::now() - stopped;
  }

};

TEST_F(LifecycleTest, StopEndsTheRecordingAtOnceAtEveryStage) {
  // While connecting: the connect would wait out its 2500 ms.
  {
    UnansweringPort port;
    ASSERT_EQ(BottleThisStart(Address(port.Port()), ""), StartResult::Started);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(StreamClient.IsConnected);
    EXPECT_LT(StopAndWait(), std::chrono::milliseconds(1000));
    EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed.");
  }
  // While reading the answer: the server reads the request and says nothing.
  {
    IcyServerOptions options = Station();
    options.silent = true;
    IcyServer server(options);
    ASSERT_EQ(BottleThisStart(Address(server.Port()), ""), StartResult::Started);
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    EXPECT_LT(StopAndWait(), std::chrono::milliseconds(1000));
    EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed.");
  }
  // During a redirect's pause: the pause is cut short and nothing starts.
  {
    SetRedirectDelayForTesting(10000);
    IcyServer target(Station());
    IcyServerOptions options;
    options.statusLine = "HTTP/1.1 302 Found";
    options.headers = {"Location: " + Address(target.Port())};
    IcyServer redirecting(options);
    ASSERT_EQ(BottleThisStart(Address(redirecting.Port()), ""), StartResult::Started);
    ASSERT_TRUE(frontEnd.RunUntil([&] { return !frontEnd.addressTexts.empty(); }, std::chrono::seconds(5)));
    EXPECT_LT(StopAndWait(), std::chrono::milliseconds(1000));
    EXPECT_EQ(frontEnd.startPresses, 0);
    EXPECT_EQ(target.ConnectionCount(), 0);
  }
}

// A stop that comes before the worker has made its connection: the hook
// that closes the connection, set afterwards, runs at once.
TEST_F(LifecycleTest, ACancelHookSetAfterTheCancelRunsAtOnce) {
  std::atomic<bool> hookRan{false};
  std::atomic<bool> ranWhenSet{false};
  std::shared_ptr<Worker> worker = Worker::Start("test", [&](Worker& self) {
    while (!self.Cancelled()) self.SleepFor(std::chrono::milliseconds(5));
    self.SetCancelHook([&] { hookRan = true; });
    ranWhenSet = hookRan.load();
  });
  ASSERT_TRUE(worker);
  worker->Cancel();
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd, 5000));
  EXPECT_TRUE(ranWhenSet);
  // A hook set before the cancel runs once, at the cancel.
  std::atomic<int> runs{0};
  std::atomic<bool> hookSet{false};
  worker = Worker::Start("test", [&](Worker& self) {
    self.SetCancelHook([&] { ++runs; });
    hookSet = true;
    while (!self.Cancelled()) self.SleepFor(std::chrono::milliseconds(5));
  });
  ASSERT_TRUE(worker);
  while (!hookSet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  worker->Cancel();
  worker->Cancel();
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd, 5000));
  EXPECT_EQ(runs, 1);
}

TEST_F(LifecycleTest, AStopRightAfterTheStartEndsTheRecordingAtOnce) {
  // The server takes the request and says nothing: a connection that the
  // stop did not close would wait out the read time-out.
  IcyServerOptions options = Station();
  options.silent = true;
  IcyServer server(options);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(BottleThisStart(Address(server.Port()), ""), StartResult::Started);
    EXPECT_LT(StopAndWait(), std::chrono::milliseconds(1000)) << i;
    EXPECT_EQ(StreamClient.StopReason.Get(), "Connection closed.");
  }
}

TEST_F(LifecycleTest, TheStopActionEndsAPlaylistResolutionAtOnce) {
  // One entry, then the server holds the connection: without the stop the
  // read time-out would end the body, add the entry and start it.
  CannedHttpServer playlists;
  playlists.Serve("stall.pls", {"HTTP/1.0 200 OK\r\n\r\n[playlist]\r\nFile1=http://a:8000/\r\n", true});
  ASSERT_EQ(BottleThisStart(Address(playlists.Port(), "stall.pls"), ""), StartResult::Resolving);
  ASSERT_TRUE(playlists.WaitForAnswers(1));
  const auto stopped = Clock::now();
  EXPECT_FALSE(DisconnectClick());  // no recording ran
  EXPECT_FALSE(RecorderBusy());
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd, 5000));
  EXPECT_LT(Clock::now() - stopped, std::chrono::milliseconds(1000));
  EXPECT_TRUE(frontEnd.addedAddresses.empty());
  EXPECT_EQ(frontEnd.startPresses, 0);
}

// Playlists that name themselves, or each other in a cycle: the chain ends
// after kMaxPlaylistHopsInARow with a reason, as a redirect loop does.
TEST_F(LifecycleTest, APlaylistLoopEndsWithAReason) {
  CannedHttpServer playlists;
  const std::string self = Address(playlists.Port(), "self.pls");
  const std::string a = Address(playlists.Port(), "a.m3u");
  const std::string b = Address(playlists.Port(), "b.xspf");
  playlists.Serve("self.pls", {HttpAnswer("HTTP/1.0 200 OK", "[playlist]\r\nFile1=http://" + self + "\r\n")});
  playlists.Serve("a.m3u", {HttpAnswer("HTTP/1.0 200 OK", "#EXTM3U\r\n" + b + "\r\n")});
  playlists.Serve("b.xspf", {HttpAnswer("HTTP/1.0 200 OK", "<location>http://" + a + "</location>\r\n")});
  frontEnd.onStart = [this] { BottleThisStart(frontEnd.addedAddresses.back(), ""); };
  for (const std::string& start : {self, a}) {
    SCOPED_TRACE(start);
    const size_t fetchedBefore = playlists.Requests().size();
    frontEnd.console.clear();
    ASSERT_EQ(BottleThisStart(start, ""), StartResult::Resolving);
    ASSERT_TRUE(RunUntilPolled(frontEnd, [] { return !RecorderBusy() && RunningWorkers() == 0; }));
    EXPECT_EQ(playlists.Requests().size() - fetchedBefore, static_cast<size_t>(kMaxPlaylistHopsInARow + 1));
    EXPECT_EQ(frontEnd.console, std::vector<std::string>{"Too many playlists in a row."});
    EXPECT_FALSE(StreamClient.IsConnected);
  }
  // A start of the user's own begins a new chain.
  playlists.Serve("end.pls", {HttpAnswer("HTTP/1.0 200 OK", "[playlist]\r\nFile1=http://127.0.0.1:9/x\r\n")});
  frontEnd.onStart = nullptr;
  ASSERT_EQ(BottleThisStart(Address(playlists.Port(), "end.pls"), ""), StartResult::Resolving);
  ASSERT_TRUE(RunUntilPolled(frontEnd, [] { return !RecorderBusy() && RunningWorkers() == 0; }));
  EXPECT_EQ(frontEnd.addedAddresses.back(), "127.0.0.1:9/x");
}

// A server that only ever redirects: every start presses on to the same server.
class RedirectLoopTest : public LifecycleTest {
 protected:
  RedirectLoopTest() {
    IcyServerOptions options;
    options.statusLine = "HTTP/1.1 302 Found";
    options.headers = {"Location: 127.0.0.1:9/elsewhere"};
    options.maxConnections = 64;
    server_ = std::make_unique<IcyServer>(options);
  }
  void SetUp() override {
    LifecycleTest::SetUp();
    frontEnd.onStart = [this] { BottleThisStart(Address(server_->Port()), ""); };
  }
  std::unique_ptr<IcyServer> server_;
};

TEST_F(RedirectLoopTest, EndsWithAReasonAfterTenRedirectsInARow) {
  ASSERT_EQ(BottleThisStart(Address(server_->Port()), ""), StartResult::Started);
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd, 20000));
  EXPECT_EQ(server_->ConnectionCount(), kMaxRedirectsInARow + 1);
  EXPECT_EQ(frontEnd.startPresses, kMaxRedirectsInARow);
  EXPECT_EQ(StreamClient.StopReason.Get(), kTooManyRedirects);
  EXPECT_EQ(frontEnd.console.back(), kTooManyRedirects);
}

TEST_F(RedirectLoopTest, AStopBetweenTwoRecordingsOfTheLoopEndsIt) {
  SetRedirectDelayForTesting(200);
  ASSERT_EQ(BottleThisStart(Address(server_->Port()), ""), StartResult::Started);
  ASSERT_TRUE(frontEnd.RunUntil([&] { return frontEnd.startPresses >= 2; }, std::chrono::seconds(10)));
  // Wherever the loop stands (a pause, a connect, the start still to come),
  // the stop ends it.
  DisconnectClick();
  const int presses = frontEnd.startPresses;
  ASSERT_TRUE(RunUntilEngineIdle(frontEnd, 5000));
  EXPECT_EQ(frontEnd.startPresses, presses);
  EXPECT_FALSE(RecorderBusy());
}

TEST_F(LifecycleTest, ATaskThatThrowsNeitherHangsItsWorkerNorStopsTheQueue) {
  bool laterTaskRan = false;
  std::string caught;
  std::thread worker([&] {
    frontEnd.Post([] { throw std::runtime_error("posted"); });
    try {
      frontEnd.Invoke([] { throw std::runtime_error("invoked"); });
    } catch (const std::runtime_error& error) {
      caught = error.what();
    }
    frontEnd.Post([&] { laterTaskRan = true; });
  });
  ASSERT_TRUE(frontEnd.RunUntil([&] { return laterTaskRan; }, std::chrono::seconds(5)));
  worker.join();
  EXPECT_EQ(caught, "invoked");
}

TEST(InvokeCall, ATaskDestroyedUnrunStillReleasesItsCaller) {
  // As when a front end goes away with the task still in its queue.
  InvokeCall call([] { FAIL() << "must not run"; });
  { std::function<void()> queued = call.Task(); }
  EXPECT_THROW(call.Wait(), TaskDropped);
}

TEST_F(LifecycleTest, ASettingsFileThatCannotBeWrittenWhileAPlaylistResolvesIsShownAndTheStartGoesOn) {
  IcyServer station(Station());
  CannedHttpServer playlists;
  playlists.Serve("radio.pls", {HttpAnswer("HTTP/1.0 200 OK",
                                           "[playlist]\r\nFile1=http://" + Address(station.Port()) + "\r\n")});
  // The recent list goes into a settings file that cannot be written.
  frontEnd.keepsRecents = true;
  ProgramFolder = "/nowhere";
  Settings.MaxRecents = 5;
  frontEnd.onStart = [this] { BottleThisStart(frontEnd.addedAddresses.back(), ""); };
  ASSERT_EQ(BottleThisStart(Address(playlists.Port(), "radio.pls"), ""), StartResult::Resolving);
  ASSERT_TRUE(frontEnd.RunUntil([] { return StreamClient.IsConnected.Get(); }, std::chrono::seconds(10)));
  // The resolver's AddAddress and then the start's own both fail to write;
  // the address box lists the stream all the same.
  EXPECT_EQ(frontEnd.messageBoxes,
            std::vector<std::string>(2, "Unable to write to /nowhere/System/settings.ini"));
  EXPECT_EQ(frontEnd.startPresses, 1);
  const std::string stream = "127.0.0.1:" + std::to_string(station.Port());
  EXPECT_EQ(frontEnd.addedAddresses, std::vector<std::string>(2, stream));
  EXPECT_EQ(AddressBoxItems(), std::vector<std::string>{stream});
  StopAndWait();
  ProgramFolder = "";
}

TEST_F(LifecycleTest, ARecordingKeepsTheOptionsItStartedWith) {
  Settings.SplitFiles = false;
  Settings.CreateSonglist = true;
  Settings.SonglistHTML = false;
  IcyServerOptions options = Station();
  options.bytesPerSecond = 40000;
  IcyServer server(options);
  ASSERT_EQ(BottleThisStart(Address(server.Port()), ""), StartResult::Started);
  ASSERT_TRUE(frontEnd.RunUntil([] { return StreamClient.SongCount >= 2; }, std::chrono::seconds(10)));
  // The settings dialog's folder picker and format buttons write at once.
  TempDir elsewhere;
  Settings.DestinationFolder = elsewhere.Path();
  Settings.SplitFiles = true;
  Settings.SonglistHTML = true;
  ASSERT_TRUE(frontEnd.RunUntil([] { return StreamClient.SongCount >= 4; }, std::chrono::seconds(10)));
  StopAndWait();
  const std::string first = StreamClient.FirstFileName;
  EXPECT_TRUE(std::filesystem::exists(dest / first));
  EXPECT_TRUE(std::filesystem::exists(dest / (first + ".txt")));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
  // One file for the whole recording: no song file was split off.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dest.Path()), {}), 2);
}

// The front end hears of a recording that ended by itself, with what it
// recorded and why; not of one that the user or the program's end stopped,
// nor of a redirect, whose recording goes on elsewhere.
TEST_F(LifecycleTest, OnlyARecordingThatEndsByItselfIsNoticed) {
  const std::string refused = "127.0.0.1:" + std::to_string(UnusedPort());
  IcyServerOptions redirecting;
  redirecting.statusLine = "HTTP/1.1 302 Found";
  redirecting.headers = {"Location: " + refused + "/"};
  IcyServer redirect(redirecting);
  struct Case {
    const char* what;
    std::function<void(IcyServer& station)> run;
    std::vector<std::string> notices;  // station and reason of each
  };
  const std::string freeSpace = FreeSpaceStopReason("/media/full");
  auto recordUntilSongs = [this](IcyServer& station) {
    EXPECT_EQ(BottleThisStart(Address(station.Port()), ""), StartResult::Started);
    // Connected: the count is this recording's, not the one before.
    EXPECT_TRUE(frontEnd.RunUntil([] { return StreamClient.IsConnected && StreamClient.SongCount >= 1; },
                                  std::chrono::seconds(10)));
  };
  const Case cases[] = {
      {"a station that cannot be reached", [&](IcyServer&) { BottleThisStart(refused, ""); },
       {refused, "The server refused the connection."}},
      {"a redirect to one", [&](IcyServer&) { BottleThisStart(Address(redirect.Port()), ""); },
       {refused, "The server refused the connection."}},
      {"a full disk", [&](IcyServer& station) {
         recordUntilSongs(station);
         EXPECT_TRUE(GuardFreeSpace("/media/full", 1 << 30, 1 << 20));
       }, {"Life", freeSpace}},
      {"the scheduler", [&](IcyServer& station) {
         recordUntilSongs(station);
         EXPECT_TRUE(DisconnectClick(StopCause::Schedule));
       }, {"Life", "The schedule ended the recording."}},
      {"the scheduled length", [&](IcyServer& station) {
         Settings.UseScheduler = true;
         Settings.ScheduledRun = true;  // a length of 0:00:00 ends after the first block
         BottleThisStart(Address(station.Port()), "");
       }, {"Life", "The schedule ended the recording."}},
      {"the stop button", [&](IcyServer& station) {
         recordUntilSongs(station);
         EXPECT_TRUE(DisconnectClick());
       }, {}},
      {"the program's end", [&](IcyServer& station) {
         recordUntilSongs(station);
         ShutdownEngine();
         ReopenEngineForTesting();
       }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings.UseScheduler = false;
    Settings.ScheduledRun = false;
    StreamClient.StopReason = "";
    frontEnd.notices.clear();
    IcyServer station(Station());
    c.run(station);
    ASSERT_TRUE(RunUntilEngineIdle(frontEnd, 20000));
    std::vector<std::string> noticed;
    for (const RecordingEndNotice& notice : frontEnd.notices) noticed.insert(noticed.end(), {notice.station, notice.reason});
    EXPECT_EQ(noticed, c.notices);
  }
}

// Every kind of worker still running when the program leaves: the shutdown
// ends them all, serves the recording's FinishRecording, and joins them.
TEST_F(LifecycleTest, ShutdownEndsEveryKindOfWorkerAndFinishesTheRecording) {
  Settings.CreateSonglist = true;
  Settings.CreatePlaylist = true;
  Settings.PlaylistPLS = true;
  IcyServerOptions options = Station();
  options.stallAfterStreamBytes = 6 * (kMetaint + 48);
  IcyServer station(options);
  CannedHttpServer playlists;
  playlists.Serve("stall.m3u", {"HTTP/1.0 200 OK\r\n\r\n#EXTM3U\r\n", true});
  DirectoryServer directory;
  SetDirectoryServerForTesting("127.0.0.1", directory.Port());
  StationDirectory stations([](const std::string&) {});

  ASSERT_EQ(BottleThisStart(Address(station.Port()), ""), StartResult::Started);
  ASSERT_TRUE(frontEnd.RunUntil([] { return StreamClient.SongCount >= 2; }, std::chrono::seconds(10)));
  ASSERT_TRUE(StartPlaylistResolver(Address(playlists.Port(), "stall.m3u")));
  stations.Fetch("stall");
  ASSERT_TRUE(playlists.WaitForAnswers(1));
  ASSERT_TRUE(directory.Http().WaitForAnswers(1));
  EXPECT_EQ(RunningWorkers(), 3);

  const auto begun = Clock::now();
  ShutdownEngine();
  EXPECT_LT(Clock::now() - begun, std::chrono::seconds(2));
  EXPECT_EQ(RunningWorkers(), 0);
  EXPECT_FALSE(RecordingActive());
  const std::string first = StreamClient.FirstFileName;
  EXPECT_TRUE(std::filesystem::exists(dest / (first + ".pls")));
  EXPECT_TRUE(std::filesystem::exists(dest / (first + ".txt")));
  // Nothing starts after the shutdown.
  EXPECT_EQ(BottleThisStart(Address(station.Port()), ""), StartResult::Ignored);
  EXPECT_FALSE(StartPlaylistResolver(Address(playlists.Port(), "stall.m3u")));
  ResetDirectoryServer();
}

}  // namespace
