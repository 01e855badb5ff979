#pragma once
// SIGTERM, SIGINT and SIGHUP, as the desktop session sends them when it ends
// and a terminal when the user presses Ctrl-C in it, end the program the way
// its Exit does: a running recording is stopped and its song list, playlist
// and CUE sheet are written before the program leaves.
//
// The handler only writes a byte to a pipe; the main thread reads it through
// a QSocketNotifier and runs `stop` there, so that nothing but the pipe is
// touched in the signal's context.

#include <QObject>
#include <functional>

class QSocketNotifier;

class StopSignals : public QObject {
 public:
  // One at a time: the handlers write to this object's pipe.
  explicit StopSignals(std::function<void()> stop, QObject* parent = nullptr);
  ~StopSignals() override;

 private:
  void Arrived();

  std::function<void()> stop_;
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};
