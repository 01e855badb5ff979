#pragma once
// An HTTP proxy for tests on 127.0.0.1 and a free port. It takes requests in
// the form that a client sends a proxy ("GET http://host:port/path ...")
// and CONNECT tunnels ("CONNECT host:port"), and passes each on to
// 127.0.0.1 at the port that the request names, whatever its host: no name
// is ever looked up, so that a test may name a station "radio.test". Bytes
// then go both ways unchanged (a TLS session passes through a tunnel) until
// either side closes. Every request head is recorded as it arrived.
//
// It stops by itself when its lifetime is over, and at the latest when it is
// destroyed.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LoopbackServer.h"

class TestProxy {
 public:
  explicit TestProxy(std::chrono::milliseconds lifetime = std::chrono::seconds(60));
  ~TestProxy();
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  int Port() const { return loop_.Port(); }
  // "http://127.0.0.1:PORT", or with "USER:PASSWORD@" before the host.
  std::string Url(const std::string& credentials = {}) const;

  // Only requests that bring these credentials (Basic) are passed on; the
  // others are answered "407 Proxy Authentication Required".
  void RequireCredentials(const std::string& user, const std::string& password);
  // CONNECT is answered "403 Forbidden".
  void RefuseTunnels();

  // The request heads (up to their empty line), in the order they came.
  std::vector<std::string> Requests() const;

  void Stop();

 private:
  void Handle(int client, std::chrono::steady_clock::time_point deadline);
  void Relay(int client, int server, std::chrono::steady_clock::time_point deadline);

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::optional<std::string> credentials_;  // the Basic token wanted
  bool refuseTunnels_ = false;
  LoopbackServer loop_;
};
