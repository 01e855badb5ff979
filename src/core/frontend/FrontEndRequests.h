#pragma once
// What the engine asks of its front end's windows: the desktop program's main
// window answers, the headless recorder and the tests have their own. Every
// request runs on the main thread (a worker hands it over through the task
// queue) and must not throw.

#include <string>
#include <vector>

// A recording that ended by itself: what it recorded (the station's name,
// else its host and port) and why it ended.
struct RecordingEndNotice {
  std::string station;
  std::string reason;
};

class FrontEndRequests {
 public:
  virtual ~FrontEndRequests() = default;

  // The console line shows `message`.
  virtual void ShowConsoleMessage(const std::string& message) = 0;
  // The address box shows `address`.
  virtual void SetAddressText(const std::string& address) = 0;
  // The recent addresses changed: the address box lists `items`, newest
  // first, and shows `text`.
  virtual void RefillAddressBox(const std::vector<std::string>& items, const std::string& text) = 0;
  // The scheduler's timer runs again.
  virtual void EnableSchedulerTimer() = 0;
  // The start button is pressed.
  virtual void PressStart() = 0;
  // A modal message with an OK button.
  virtual void ShowMessageBox(const std::string& text) = 0;
  // A recording ended by itself (a failure, a full disk, the scheduler), not
  // by the stop action, a redirect or the program's end.
  virtual void NoticeRecordingEnd(const RecordingEndNotice&) {}
  // Whether the front end keeps a list of recent addresses in the settings
  // file (the desktop program does; the headless recorder writes nothing).
  virtual bool KeepsRecentAddresses() const { return true; }
};

// The answers of a program without windows, before its front end exists or
// after it has gone: console texts and message boxes go to standard error,
// the other requests do nothing, and no recent list is kept.
class StandardErrorRequests : public FrontEndRequests {
 public:
  void ShowConsoleMessage(const std::string& message) override;
  void SetAddressText(const std::string& address) override;
  void RefillAddressBox(const std::vector<std::string>& items, const std::string& text) override;
  void EnableSchedulerTimer() override;
  void PressStart() override;
  void ShowMessageBox(const std::string& text) override;
  bool KeepsRecentAddresses() const override;
};

// Installs the requests' answerer; none uninstalls it. Main thread.
void SetFrontEndRequests(FrontEndRequests* requests);
// The installed answerer; while there is none, a StandardErrorRequests.
FrontEndRequests& TheFrontEndRequests();
