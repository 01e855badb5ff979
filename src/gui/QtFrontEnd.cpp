#include "QtFrontEnd.h"

#include <QCoreApplication>
#include <QTimer>
#include <iostream>

QtFrontEnd::QtFrontEnd() { SetFrontEnd(this); }

QtFrontEnd::~QtFrontEnd() {
  if (HasFrontEnd() && &TheFrontEnd() == this) SetFrontEnd(nullptr);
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

void QtFrontEnd::ShowConsoleMessage(const std::string& message) {
  if (requests_)
    requests_->ShowConsoleMessage(message);
  else
    std::cerr << message << std::endl;
}

void QtFrontEnd::SetAddressText(const std::string& address) {
  if (requests_) requests_->SetAddressText(address);
}

void QtFrontEnd::AddAddress(const std::string& address) {
  if (requests_) requests_->AddAddress(address);
}

void QtFrontEnd::EnableSchedulerTimer() {
  if (requests_) requests_->EnableSchedulerTimer();
}

void QtFrontEnd::PressStart() {
  if (requests_) requests_->PressStart();
}

void QtFrontEnd::ShowMessageBox(const std::string& text) {
  if (requests_)
    requests_->ShowMessageBox(text);
  else
    std::cerr << text << std::endl;
}
