#include "QtFrontEnd.h"

#include <QCoreApplication>
#include <QTimer>

QtFrontEnd::QtFrontEnd() { SetTaskQueue(this); }

QtFrontEnd::~QtFrontEnd() {
  if (HasTaskQueue() && &TheTaskQueue() == this) SetTaskQueue(nullptr);
}

void QtFrontEnd::Post(std::function<void()> task) {
  // Queued events keep their order per posting thread; a task whose event is
  // destroyed unrun (the program going away) releases an Invoke through its
  // InvokeCall.
  QMetaObject::invokeMethod(
      this, [task = std::move(task)] { RunTaskReportingErrors(task); }, Qt::QueuedConnection);
}

void QtFrontEnd::Invoke(std::function<void()> task) {
  if (OnMainThread()) {
    task();
    return;
  }
  InvokeCall call(std::move(task));
  Post(call.Task());
  call.Wait();
}

void QtFrontEnd::ServeTasks(std::chrono::milliseconds wait) {
  // A timer bounds the wait; any posted task wakes it sooner.
  QTimer bound;
  bound.setSingleShot(true);
  bound.start(static_cast<int>(wait.count()));
  QCoreApplication::processEvents(wait.count() > 0 ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
  QCoreApplication::processEvents();
}
