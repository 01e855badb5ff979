#pragma once
// One HTTP GET of the station directory's API or of a station's icon, over
// the project's TLS layer (certificates always verified) or plain TCP, with
// limits that hold against any server: a time limit for the whole exchange
// (so that a server that drips its answer byte by byte is cut off too), a
// size limit for the body, and a few redirects at most. Runs on a worker: a
// cancel of the worker closes the connection, and the fetch ends at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/DirectoryFailure.h"

struct WebTarget {
  std::string Host;  // a name or an address, without brackets
  int32_t Port = 443;
  std::string Path = "/";  // from its "/", the query included
  bool Secure = true;

  // "host" or "host:port" (the port only when it is not the scheme's), as the Host header and messages name it.
  std::string HostText() const;
};

// An absolute http:// or https:// URL (the scheme in any letter case); nothing
// for another scheme, a host that is no name or address, a port that is no
// number from 1 to 65535, or a URL that holds spaces or control characters.
std::optional<WebTarget> ParseWebUrl(std::string_view url);

struct WebTimeouts {
  int connectMs = 5000;
  int readMs = 10000;   // for each read
  int totalMs = 30000;  // for the whole exchange, redirects included
};
// The time limits of new fetches. Tests shorten them.
WebTimeouts DirectoryTimeouts();
void SetDirectoryTimeoutsForTesting(WebTimeouts timeouts);

inline constexpr int kMaxWebRedirects = 5;

struct WebFetchLimits {
  size_t MaxBytes = 0;
  bool PlainHttp = false;  // may the target, or a redirect, be plain http
  const char* Accept = "application/json";
};

struct WebAnswer {
  DirectoryFailure Failure = DirectoryFailure::None;
  std::string Error;  // the reason, naming the server
  int Status = 0;
  std::string ContentType;
  std::string Body;
};

// The user agent that the directory asks its clients to send: name and version.
std::string DirectoryUserAgent();

// The request as it goes out.
std::string WebRequest(const WebTarget& target, const char* accept);

WebAnswer FetchWeb(WebTarget target, const WebFetchLimits& limits);
