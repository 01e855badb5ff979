#pragma once
// The directory browser window as the core sees it. Every call comes on the
// main thread.

#include <string>

class DirectoryWindow {
 public:
  virtual ~DirectoryWindow() = default;
  // Shows an HTML text in the embedded browser.
  virtual void LoadHTML(const std::string& html) = 0;
  // (Re)starts the one-shot time-out of a transfer; when it fires the window
  // calls DirectoryTimeOut.
  virtual void StartTimeOutTimer(int ms) = 0;
  virtual void StopTimeOutTimer() = 0;
  // Switches the automatic refresh on with this period; when it fires the
  // window calls DirectoryRefresh.
  virtual void StartAutoRefresh(int ms) = 0;
};

// The window that pages go to; none while it does not exist.
void SetDirectoryWindow(DirectoryWindow* window);
DirectoryWindow* TheDirectoryWindow();
