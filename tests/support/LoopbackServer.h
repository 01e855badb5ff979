#pragma once
// What the tests' own servers share: a listening socket on 127.0.0.1 and a
// free port, a thread that accepts until the server stops or its lifetime
// is over, a thread per connection that runs the server's handler, and a
// stop that wakes every wait and joins every thread.
//
// The owner makes it its last member, so that it stops (and joins) before
// anything its handler uses goes.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class LoopbackServer {
 public:
  using Clock = std::chrono::steady_clock;
  // Runs on the connection's own thread; it closes `fd`.
  using Handler = std::function<void(int fd, Clock::time_point deadline)>;

  LoopbackServer(std::chrono::milliseconds lifetime, Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  // Readable once the server stops: a handler's polls watch it.
  int StopFd() const { return stopFd_; }
  // Waits until `fd` is readable; false when the server stops or `deadline` passes.
  bool WaitReadable(int fd, Clock::time_point deadline) const;
  void Stop();

 private:
  void AcceptLoop(Clock::time_point deadline);
  void SignalStop();

  Handler handler_;
  int listenFd_ = -1;
  int stopFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// Milliseconds from now until `deadline`, 0 once it has passed.
int RemainingMs(std::chrono::steady_clock::time_point deadline);
