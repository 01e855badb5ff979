#include "StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <stdexcept>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe of the StopSignals in effect.
volatile sig_atomic_t writeEnd = -1;

void OnSignal(int) {
  const int saved = errno;
  const int fd = writeEnd;
  const char byte = 1;
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    // A full pipe already holds a stop that has not been read.
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> stop, QObject* parent) : QObject(parent), stop_(std::move(stop)) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe for the stop signals");
  writeEnd = pipe_[1];
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::Arrived);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

StopSignals::~StopSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
  writeEnd = -1;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void StopSignals::Arrived() {
  char bytes[64];
  while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
  }
  if (stop_) stop_();
}
