#include "discovery/DirectoryServer.h"

namespace {
std::string serverHost = kDirectoryHost;
int serverPort = kDirectoryPort;
}  // namespace

std::string DirectoryHost() { return serverHost; }
int DirectoryPort() { return serverPort; }

void SetDirectoryServerForTesting(std::string host, int port) {
  serverHost = std::move(host);
  serverPort = port;
}

void ResetDirectoryServer() { SetDirectoryServerForTesting(kDirectoryHost, kDirectoryPort); }
