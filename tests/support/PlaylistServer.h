#pragma once
// A local HTTP server for tests on 127.0.0.1 and a free port. It answers each
// request path with canned bytes, then closes the connection or holds it open
// without sending more (a stalling server). It stops by itself when its
// lifetime is over, and at the latest when it is destroyed.
//
// Playlist tests use it directly; DirectoryServer builds directory pages on it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "LoopbackServer.h"

class LoopFrontEnd;

class CannedHttpServer {
 public:
  struct Answer {
    Answer(std::string bytes = {}, bool stall = false) : bytes(std::move(bytes)), stall(stall) {}
    Answer(std::string bytes, bool stall, std::function<std::string(uint64_t index)> piece, uint64_t pieces)
        : bytes(std::move(bytes)), stall(stall), piece(std::move(piece)), pieces(pieces) {}

    std::string bytes;   // sent as they are: status line, headers and body
    bool stall = false;  // then hold the connection open until the client closes it
    // After `bytes`, the texts piece(0) to piece(pieces - 1), made while they
    // are sent, so that a body of any size needs no memory. The answer ends
    // early when the client closes the connection.
    std::function<std::string(uint64_t index)> piece;
    uint64_t pieces = 0;
  };

  explicit CannedHttpServer(std::chrono::milliseconds lifetime = std::chrono::seconds(60));
  ~CannedHttpServer();
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;

  // The answer for "GET /<path> ..."; a path without an answer gets a 404.
  void Serve(std::string path, Answer answer);

  int Port() const { return loop_.Port(); }
  // The request head (up to its empty line) of every connection, in order.
  std::vector<std::string> Requests() const;
  // Answers whose bytes have all been sent.
  int AnswersSent() const { return answersSent_; }
  // Bytes that every connection together has handed to the network.
  uint64_t BytesSent() const { return bytesSent_; }
  // Waits until `count` answers have been sent, without running any main
  // loop, so that a worker's request to the main thread stays queued.
  bool WaitForAnswers(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  void Stop();

 private:
  void Handle(int fd, std::chrono::steady_clock::time_point deadline);

  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
  std::atomic<int> answersSent_{0};
  std::atomic<uint64_t> bytesSent_{0};
  LoopbackServer loop_;
};

// A port on 127.0.0.1 that nothing listens on (connections are refused).
int UnusedPort();

// A listening socket on 127.0.0.1 whose accept queue is full: a connect to
// it hangs until its time-out, as to a server that does not answer.
class UnansweringPort {
 public:
  UnansweringPort();
  ~UnansweringPort();
  UnansweringPort(const UnansweringPort&) = delete;
  UnansweringPort& operator=(const UnansweringPort&) = delete;
  int Port() const { return port_; }

 private:
  int listen_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// "<statusLine>\r\n" + headers + "\r\n" + body.
std::string HttpAnswer(std::string_view statusLine, std::string_view body,
                       std::string_view contentType = "audio/x-scpls");

// Runs the front end's main loop until `done` holds, looking at it every few
// milliseconds: workers may end without posting anything that would wake the
// loop. False when the time is up.
bool RunUntilPolled(LoopFrontEnd& frontEnd, const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(20));
