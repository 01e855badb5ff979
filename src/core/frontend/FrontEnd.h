#pragma once
// What the engine asks of its front end (the desktop program, the headless
// recorder or a test). Workers never touch a window: they hand requests to the
// main thread through Post (in order, without waiting) or Invoke (and wait).

#include <functional>
#include <string>

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Runs the task on the main thread after every task posted before it.
  virtual void Post(std::function<void()> task) = 0;
  // Runs the task on the main thread, after every posted task, and waits for it.
  virtual void Invoke(std::function<void()> task) = 0;

  // The following run on the main thread.
  virtual void ShowConsoleMessage(const std::string& message) = 0;
  virtual void SetAddressText(const std::string& address) = 0;
  virtual void AddAddress(const std::string& address) = 0;
  virtual void EnableSchedulerTimer() = 0;
  virtual void PressStart() = 0;
  virtual void ShowMessageBox(const std::string& text) = 0;
};

// Installs the front end; the calling thread becomes the main thread.
void SetFrontEnd(FrontEnd* frontEnd);
FrontEnd& TheFrontEnd();
bool OnMainThread();
