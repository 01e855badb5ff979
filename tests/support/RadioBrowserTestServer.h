#pragma once
// A Radio Browser API server for tests, written from the API's public
// documentation: HTTPS on 127.0.0.1 and a free port (a certificate for
// 127.0.0.1 from the test's CA), many connections at once. It answers from
// a list of stations in the documented shape (tests/data/radio-browser/):
//
//   /json/servers                 one server, itself
//   /json/stations/search         name, tag, countrycode, language, codec,
//                                 bitrateMin, order, reverse, offset, limit, hidebroken
//   /json/stations/byuuid/UUID    the station, in a list of one (or none)
//   /json/url/UUID                counts the station's click
//
// Any path can be given an answer of its own instead (hostile ones:
// a drip, a huge body, a stall ...). Each request is kept for the test to
// look at. It stops by itself after its lifetime, at the latest when it is
// destroyed.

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

#include "TlsTestServer.h"
#include "discovery/RadioBrowserServers.h"

class RadioBrowserTestServer {
 public:
  struct Request {
    std::string Head;  // up to its empty line
    std::string Path;  // without the query
    std::map<std::string, std::string> Params;  // of the query, decoded
    std::string Header(std::string_view name) const;  // the value; empty when there is none
  };

  struct Reply {
    std::string Head;  // the status line and the headers, with the empty line that ends them
    std::string Body;
    int DripMs = 0;        // the body a byte at a time, with this pause after each
    uint64_t Filler = 0;   // after the body, this many bytes of FillerByte, made as they are sent
    char FillerByte = ' ';
    bool Stall = false;    // then hold the connection open until the client goes
  };
  using Handler = std::function<Reply(const Request& request)>;

  // `stations` is the JSON list the API answers from; `credentials` the
  // server's certificate (default: one from `ca` for 127.0.0.1).
  RadioBrowserTestServer(const TestCa& ca, std::string stations,
                         std::chrono::milliseconds lifetime = std::chrono::seconds(60));
  RadioBrowserTestServer(const TlsCredentials& credentials, std::string stations,
                         std::chrono::milliseconds lifetime = std::chrono::seconds(60));
  ~RadioBrowserTestServer();
  RadioBrowserTestServer(const RadioBrowserTestServer&) = delete;
  RadioBrowserTestServer& operator=(const RadioBrowserTestServer&) = delete;

  // The answer for a path (without its query), instead of the API's.
  void Route(std::string path, Handler handler);

  int Port() const { return port_; }
  ApiServer Server() const { return {"127.0.0.1", port_}; }
  std::vector<Request> Requests() const;
  std::vector<std::string> RequestPaths() const;
  // The clicks counted for a station.
  int Clicks(std::string_view uuid) const;
  // Waits (without a main loop) until `count` clicks of the station are counted.
  bool WaitForClicks(std::string_view uuid, int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  static Reply Json(std::string body, int status = 200, std::string_view reason = "OK");
  static Reply Status(int status, std::string_view reason);

  void Stop();

 private:
  void Start(const TlsCredentials& credentials, std::chrono::milliseconds lifetime);
  void AcceptLoop(std::chrono::steady_clock::time_point deadline);
  void Handle(int fd);
  Reply Answer(const Request& request);

  std::string stations_;
  ssl_ctx_st* context_ = nullptr;
  int listenFd_ = -1;
  int stopFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopped_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::vector<Request> requests_;
  std::map<std::string, int, std::less<>> clicks_;
  std::vector<int> openFds_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// The station list of tests/data/radio-browser/stations.json with the
// address of the first station (a local ICY station) and its icon put in.
std::string RadioBrowserStations(std::string_view stationAddress, std::string_view faviconUrl = "");
// The first station's id in that list.
inline constexpr const char* kLocalStationUuid = "5e0c1a7e-0001-4c2d-9a3b-000000000001";
