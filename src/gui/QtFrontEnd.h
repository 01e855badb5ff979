#pragma once
// The engine's task queue over Qt's event loop. Post queues a task to the GUI
// thread in order; Invoke from a worker queues it and waits for it (a task
// destroyed unrun still releases the worker); on the GUI thread Invoke runs
// the task at once. The GUI thread never waits for a worker: quitting goes
// through the engine's shutdown, which serves tasks while workers finish.
// The requests are the main window's (FrontEndRequests).

#include <QObject>

#include "frontend/TaskQueue.h"

class QtFrontEnd : public QObject, public TaskQueue {
 public:
  QtFrontEnd();
  ~QtFrontEnd() override;

  void Post(std::function<void()> task) override;
  void Invoke(std::function<void()> task) override;
  void ServeTasks(std::chrono::milliseconds wait) override;
};
