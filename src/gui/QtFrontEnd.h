#pragma once
// The engine's front end over Qt's event loop. Post queues a task to the GUI
// thread in order; Invoke from a worker queues it and waits for it (a task
// destroyed unrun still releases the worker); on the GUI thread Invoke runs
// the task at once. The GUI thread never waits for a worker: quitting goes
// through the engine's shutdown, which serves tasks while workers finish.

#include <QObject>

#include "frontend/FrontEnd.h"

// What the engine asks of the windows: the main window answers.
class FrontEndRequests {
 public:
  virtual ~FrontEndRequests() = default;
  virtual void ShowConsoleMessage(const std::string& message) = 0;
  virtual void SetAddressText(const std::string& address) = 0;
  virtual void AddAddress(const std::string& address) = 0;
  virtual void EnableSchedulerTimer() = 0;
  virtual void PressStart() = 0;
  virtual void ShowMessageBox(const std::string& text) = 0;
};

class QtFrontEnd : public QObject, public FrontEnd {
 public:
  QtFrontEnd();
  ~QtFrontEnd() override;

  // The windows that answer the requests; until they exist, console texts
  // and message boxes go to standard error.
  void SetRequests(FrontEndRequests* requests) { requests_ = requests; }

  void Post(std::function<void()> task) override;
  void Invoke(std::function<void()> task) override;
  void ServeTasks(std::chrono::milliseconds wait) override;

  void ShowConsoleMessage(const std::string& message) override;
  void SetAddressText(const std::string& address) override;
  void AddAddress(const std::string& address) override;
  void EnableSchedulerTimer() override;
  void PressStart() override;
  void ShowMessageBox(const std::string& text) override;

 private:
  FrontEndRequests* requests_ = nullptr;
};
