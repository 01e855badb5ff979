#pragma once
// The command line of airwavebottler-cli.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// `search` and `record --station`: the Radio Browser directory.
struct CliDirectoryOptions {
  std::optional<std::string> text;  // search TEXT: a part of the name
  std::optional<std::string> tag;
  std::optional<std::string> country;  // two letters
  std::optional<std::string> language;
  std::optional<std::string> codec;
  std::optional<int32_t> minBitrate;
  std::optional<std::string> order;  // votes, clicks or name
  std::optional<int32_t> limit;
  std::optional<int32_t> offset;
  bool json = false;
  std::optional<std::string> station;  // record --station UUID
  std::optional<std::string> server;   // --radio-browser-server HOST[:PORT]
};

struct CliOptions {
  std::string command;  // record, demo, resolve, search, settings, languages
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
  CliDirectoryOptions directory;
};

// Options take their value as the next argument or after "=" (--dest=DIR);
// "--" ends the options, so that an address may begin with "-". Throws
// std::invalid_argument with a message for the user on bad usage.
CliOptions ParseCliOptions(const std::vector<std::string>& arguments);
const char* CliUsage();
