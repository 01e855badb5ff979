#pragma once
// The Radio Browser API servers and the fail-over between them. Unless a
// server is configured (a self-hosted mirror, or a test's own), the servers
// are the ones the API's own list names, in an order picked at random once
// per run; a request goes to the next one when a server cannot be reached or
// answers with a 5xx, and a server that answered is asked first next time.
// Any thread (the list is guarded); the requests run on workers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/WebFetch.h"

struct ApiServer {
  std::string Host;
  int32_t Port = 443;

  std::string Text() const;  // "host" or "host:port"
  bool operator==(const ApiServer&) const = default;
};

// The host whose list names the servers; reached over https, as they are.
inline constexpr const char* kServerListHost = "all.api.radio-browser.info";
// The answers of the API are read up to this size.
inline constexpr size_t kMaxDirectoryAnswerBytes = 16 * 1024 * 1024;

// "HOST[:PORT]", with "https://" in front or not: a configured server. Nothing
// for another scheme, a path, a host that is no name or address or a port
// that is no number from 1 to 65535.
std::optional<ApiServer> ParseApiServer(std::string_view text);

// Told the server ("host" or "host:port") before each is asked.
using DirectoryProgress = std::function<void(const std::string& server)>;

struct ServerChoice {
  std::vector<ApiServer> Servers;  // to ask in this order
  DirectoryFailure Failure = DirectoryFailure::None;
  std::string Error;
};

// A server for this run only, over the setting and never saved with it (the
// programs' --radio-browser-server); nothing: the setting's.
void SetRadioBrowserServerForRun(std::optional<ApiServer> server);

// The servers for a request: the one for this run or the configured one
// (Settings.RadioBrowserServer) alone; else the list, fetched on first use from the list's host (its
// names are reached at that host's port); when the list cannot be had, the
// list's host itself, which answers as any server does.
ServerChoice ChooseDirectoryServers(const DirectoryProgress& progress);

// GET `path` of each server in turn until one answers with anything but a
// connection failure or a 5xx; that answer (or the last failure) comes back.
// A cancel of the worker ends it at once.
WebAnswer AskDirectory(std::string_view path, const std::vector<ApiServer>& servers,
                       const DirectoryProgress& progress);

// The list's host and its servers from a test's server instead, and the list
// fetched afresh; nothing: the real ones.
void SetServerListHostForTesting(std::optional<ApiServer> host);
