#pragma once
// The command line of airwavebottler-cli.

#include <optional>
#include <string>
#include <vector>

struct CliOptions {
  std::string command;  // record, demo, resolve, settings, languages
  std::string address;
  std::optional<std::string> dest;
  std::optional<std::string> home;
  bool split = false;
  bool newFolder = false;
  bool folderFromStream = false;
  bool deleteIncomplete = false;
  bool tags = false;
  bool cue = false;
  std::optional<std::string> songlist;  // html or text
  std::optional<std::string> playlist;  // pls or m3u
  bool winamp = false;
  bool folderIcon = false;
  bool reconnect = false;
  std::optional<std::string> caFile;
  std::optional<double> forSeconds;
  bool help = false;
  bool version = false;
};

// Options take their value as the next argument or after "=" (--dest=DIR);
// "--" ends the options, so that an address may begin with "-". Throws
// std::invalid_argument with a message for the user on bad usage.
CliOptions ParseCliOptions(const std::vector<std::string>& arguments);
const char* CliUsage();
