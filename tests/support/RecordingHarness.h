#pragma once
// Runs recordings of the engine in a test: the test's thread is the main
// thread, and a front end over a LoopFrontEnd records what the engine asks
// of it.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"
#include "frontend/FrontEndRequests.h"
#include "frontend/LoopFrontEnd.h"
#include "frontend/Worker.h"

class TestFrontEnd : public LoopFrontEnd, public FrontEndRequests {
 public:
  std::vector<std::string> console;
  std::vector<std::string> addressTexts;
  std::vector<std::string> addedAddresses;  // the text of every refill of the address box
  std::vector<std::string> messageBoxes;
  std::vector<RecordingEndNotice> notices;  // of recordings that ended by themselves
  int schedulerEnables = 0;
  // Whether the recent list is kept in the settings file (its failures then
  // show as message boxes); off, no settings file is touched.
  bool keepsRecents = false;
  int startPresses = 0;
  // Runs on PressStart (the start action of the front end).
  std::function<void()> onStart;
  // A worker's request waits until the main thread has run it, so that no
  // console text is superseded before it is shown.
  bool showEveryText = false;

  void Post(std::function<void()> task) override {
    // A worker's last post (the notice that it has ended) must not wait: the
    // main thread joins the worker as it runs.
    Worker* worker = CurrentWorker();
    if (showEveryText && !OnMainThread() && !(worker && worker->Ended()))
      Invoke(std::move(task));
    else
      LoopFrontEnd::Post(std::move(task));
  }

  void ShowConsoleMessage(const std::string& message) override { console.push_back(message); }
  void SetAddressText(const std::string& address) override { addressTexts.push_back(address); }
  void RefillAddressBox(const std::vector<std::string>&, const std::string& text) override {
    addedAddresses.push_back(text);
  }
  bool KeepsRecentAddresses() const override { return keepsRecents; }
  void EnableSchedulerTimer() override { ++schedulerEnables; }
  void PressStart() override {
    ++startPresses;
    if (onStart) onStart();
  }
  void ShowMessageBox(const std::string& text) override { messageBoxes.push_back(text); }
  void NoticeRecordingEnd(const RecordingEndNotice& notice) override { notices.push_back(notice); }
};

// Makes `frontEnd` the engine's task queue and the answerer of its requests;
// the calling thread becomes the main thread. None uninstalls both.
void InstallFrontEnd(TestFrontEnd* frontEnd);

// The start of every test of the recording engine: this thread is the main
// thread with a TestFrontEnd, the settings and the recording state as at
// start-up (no stop reason), Lang with the test texts, a save folder of the
// test's own, short connection time-outs (1 s to connect, 2 s to read; a
// test may set others) and a short pause before a redirect. Afterwards the
// engine is idle again with every worker joined, and every test seam is back
// at its default, so that nothing carries over to the next test.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TestFrontEnd frontEnd;
  TempDir dest;
};

// Fills Lang with distinct English texts for every message.
void UseTestLanguage();
// Starts a recording of `address` and runs the main loop until it has
// finished (and its worker has ended). False when it did not finish in time.
bool RecordToEnd(TestFrontEnd& frontEnd, const std::string& address, int limitMs = 30000);
// Runs the main loop until no recording runs or finishes, no redirect's start
// is pending and every worker has been joined.
bool RunUntilEngineIdle(TestFrontEnd& frontEnd, int limitMs = 30000);
// True when `shown` appears in `expected` in the same order (texts may be
// left out, as superseded console texts may be dropped).
bool IsOrderedSubset(const std::vector<std::string>& shown, const std::vector<std::string>& expected);
