#pragma once
// For the benchmarks: when the environment variable AWB_REPORT_SHOWN names a
// file, a watched window appends a line "<name> <ns>" to it once it has been
// drawn after each showing, and its browser view (a child made when the window
// is first shown) a line "page <ns>" whenever it has finished loading a page.
// <ns> is CLOCK_MONOTONIC in nanoseconds (std::chrono::steady_clock), the
// clock a benchmark reads before it starts the program or clicks a button.
// Header only, so that the bare Qt program of the benchmarks reports in the
// same way. Without the variable nothing is watched.

#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <chrono>

class ShownReport : public QObject {
 public:
  static void Watch(QWidget* window, const char* name, const char* browserName = nullptr) {
    if (!qEnvironmentVariableIsSet("AWB_REPORT_SHOWN")) return;
    window->installEventFilter(new ShownReport(window, name, browserName));
  }

  static void Append(const QByteArray& name) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    QFile file(qEnvironmentVariable("AWB_REPORT_SHOWN"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
      file.write(name + ' ' + QByteArray::number(static_cast<qlonglong>(ns)) + '\n');
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      pending_ = true;
      // The view is made while the window is being shown; it exists once the
      // show has been handled.
      if (!browserName_.isEmpty()) QTimer::singleShot(0, this, [this] { WatchBrowser(); });
    } else if (event->type() == QEvent::Paint && pending_) {
      pending_ = false;
      // Reported once this paint has reached the screen, after the event.
      QTimer::singleShot(0, this, [this] { Append(name_); });
    }
    return false;
  }

 private:
  ShownReport(QWidget* window, const char* name, const char* browserName)
      : QObject(window), window_(window), name_(name), browserName_(browserName) {}

  void WatchBrowser() {
    QWidget* view = window_->findChild<QWidget*>(QString::fromLatin1(browserName_));
    if (!view || pageTimer_) return;
    // The view's loadFinished(bool) is reached by its name, so that the
    // program need not link the browser; it starts a zero timer (a slot
    // without moc) that reports once the load's own handling is done.
    pageTimer_ = new QTimer(this);
    pageTimer_->setSingleShot(true);
    pageTimer_->setInterval(0);
    connect(pageTimer_, &QTimer::timeout, this, [] { Append("page"); });
    connect(view, SIGNAL(loadFinished(bool)), pageTimer_, SLOT(start()));
  }

  QWidget* window_;
  QByteArray name_;
  QByteArray browserName_;
  QTimer* pageTimer_ = nullptr;
  bool pending_ = false;
};
