#include "discovery/RadioBrowserServers.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "config/Settings.h"
#include "discovery/RadioStation.h"
#include "discovery/StationJson.h"
#include "frontend/Worker.h"
#include "text/TextUtil.h"

namespace {

std::mutex serversMutex;
std::vector<ApiServer> knownServers;  // as the list named them, in the order to ask
std::optional<ApiServer> listHostForTesting;
std::optional<ApiServer> serverForRun;

ApiServer ListHost() {
  std::lock_guard lock(serversMutex);
  return listHostForTesting.value_or(ApiServer{kServerListHost, 443});
}

void AskFirstNextTime(const ApiServer& server) {
  std::lock_guard lock(serversMutex);
  auto found = std::find(knownServers.begin(), knownServers.end(), server);
  if (found != knownServers.end()) std::rotate(knownServers.begin(), found, found + 1);
}

bool WorkerCancelled() {
  Worker* worker = CurrentWorker();
  return worker && worker->Cancelled();
}

}  // namespace

std::string ApiServer::Text() const { return WebTarget{Host, Port, "/", true}.HostText(); }

std::optional<ApiServer> ParseApiServer(std::string_view text) {
  std::string value = Trim(text);
  if (!StartsWith(LowerCase(value), "https://")) value.insert(0, "https://");
  std::optional<WebTarget> target = ParseWebUrl(value);
  if (!target || !target->Secure || target->Path != "/" || EndsWith(value, "?")) return std::nullopt;
  return ApiServer{target->Host, target->Port};
}

void SetRadioBrowserServerForRun(std::optional<ApiServer> server) {
  std::lock_guard lock(serversMutex);
  serverForRun = std::move(server);
}

ServerChoice ChooseDirectoryServers(const DirectoryProgress& progress) {
  ServerChoice choice;
  {
    std::lock_guard lock(serversMutex);
    if (serverForRun) {
      choice.Servers = {*serverForRun};
      return choice;
    }
  }
  std::string configured = Trim(Settings.RadioBrowserServer.Get());
  if (!configured.empty()) {
    if (std::optional<ApiServer> server = ParseApiServer(configured)) {
      choice.Servers = {*server};
    } else {
      choice.Failure = DirectoryFailure::BadSetting;
      choice.Error = "The directory server \"" + ControlsToSpaces(ToUtf8(configured)) + "\" is not HOST[:PORT].";
    }
    return choice;
  }
  {
    std::lock_guard lock(serversMutex);
    if (!knownServers.empty()) {
      choice.Servers = knownServers;
      return choice;
    }
  }

  const ApiServer host = ListHost();
  WebAnswer answer = AskDirectory(kServerListPath, {host}, progress);
  if (answer.Failure != DirectoryFailure::None) {
    choice.Failure = answer.Failure;
    choice.Error = std::move(answer.Error);
    return choice;
  }
  std::vector<ApiServer> servers;
  for (std::string& name : DecodeServerNames(answer.Body).Names) servers.push_back({std::move(name), host.Port});
  if (servers.empty()) {
    // A list that names no server: its host serves the API too.
    choice.Servers = {host};
    return choice;
  }
  std::shuffle(servers.begin(), servers.end(), std::mt19937(std::random_device{}()));
  std::lock_guard lock(serversMutex);
  if (knownServers.empty()) knownServers = std::move(servers);
  choice.Servers = knownServers;
  return choice;
}

WebAnswer AskDirectory(std::string_view path, const std::vector<ApiServer>& servers,
                       const DirectoryProgress& progress) {
  WebAnswer last;
  last.Failure = DirectoryFailure::Unreachable;
  last.Error = "No directory server is known.";
  size_t asked = 0;
  for (const ApiServer& server : servers) {
    if (WorkerCancelled()) {
      last.Failure = DirectoryFailure::Cancelled;
      last.Error = "The request was cancelled.";
      return last;
    }
    if (progress) progress(server.Text());
    WebAnswer answer = FetchWeb(WebTarget{server.Host, server.Port, std::string(path), true},
                                WebFetchLimits{kMaxDirectoryAnswerBytes, false, "application/json"});
    ++asked;
    if (!TryNextServer(answer.Failure)) {
      if (answer.Failure == DirectoryFailure::None) AskFirstNextTime(server);
      return answer;
    }
    last = std::move(answer);
  }
  if (asked > 1)
    last.Error = "None of the " + std::to_string(asked) + " directory servers answered; the last: " + last.Error;
  return last;
}

void SetServerListHostForTesting(std::optional<ApiServer> host) {
  std::lock_guard lock(serversMutex);
  listHostForTesting = std::move(host);
  knownServers.clear();
}
