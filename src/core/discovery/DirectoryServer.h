#pragma once
// The station directory site that transfers go to, and its time limits.

#include <string>

inline constexpr const char* kDirectoryHost = "www.shoutcast.com";
inline constexpr int kDirectoryPort = 80;
inline constexpr int kDirectoryConnectTimeoutMs = 5000;
inline constexpr int kDirectoryReadTimeoutMs = 2000;

// The directory site unless a test has pointed the transfers at a local
// server. Main thread.
std::string DirectoryHost();
int DirectoryPort();
// The site as an address names it: the host, and ":port" unless it is 80.
std::string DirectorySite();
void SetDirectoryServerForTesting(std::string host, int port);
void ResetDirectoryServer();
