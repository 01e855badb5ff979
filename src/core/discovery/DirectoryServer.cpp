#include "discovery/DirectoryServer.h"

namespace {
std::string serverHost = kDirectoryHost;
int serverPort = kDirectoryPort;
}  // namespace

std::string DirectoryHost() { return serverHost; }
int DirectoryPort() { return serverPort; }

std::string DirectorySite() {
  // An IPv6 literal is bracketed before a port is put after it.
  const std::string host = serverHost.find(':') == std::string::npos ? serverHost : "[" + serverHost + "]";
  return serverPort == kDirectoryPort ? host : host + ":" + std::to_string(serverPort);
}

void SetDirectoryServerForTesting(std::string host, int port) {
  serverHost = std::move(host);
  serverPort = port;
}

void ResetDirectoryServer() { SetDirectoryServerForTesting(kDirectoryHost, kDirectoryPort); }
