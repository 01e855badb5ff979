#include "CliOptions.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "discovery/RadioBrowserServers.h"
#include "discovery/RadioStation.h"

const char* CliUsage() {
  return R"(Usage: airwavebottler-cli COMMAND [OPTIONS]

Records internet radio streams (ICY/SHOUTcast/Icecast) to disk.

Commands:
  record ADDRESS   Record the stream at ADDRESS (host[:port][/path], with
                   https:// in front for a station served over TLS, or the
                   address of a .pls, .m3u or .xspf playlist, which is resolved
                   first; the last stream address found is recorded).
  demo             Start the built-in demo station on 127.0.0.1 and record it
                   into ./recordings, split into tagged songs with an HTML song
                   list and a PLS playlist. Options change that as they would
                   for record: demo --cue records one file with a CUE sheet.
  record --station UUID
                   Record a station of the Radio Browser directory by its id
                   (as search shows it): its address is looked up, a playlist
                   resolved, and the directory counts the click (unless the
                   settings file turns that off: [Radio Browser] Count Clicks=0).
  resolve ADDRESS  Print the stream addresses that a playlist yields.
  search [TEXT]    Find stations in the Radio Browser directory whose name
                   holds TEXT, most voted first: a table of name, codec, bit
                   rate, country, votes and address (fitted to the terminal),
                   or JSON lines with --json. Stations whose last check failed
                   are left out unless the settings file says otherwise.
  settings         Print the effective settings (settings file and options).
  languages        List the installed languages.

Options (they override the settings file for this run only; the settings
file is never written). A value follows its option or is attached with "="
(--dest=DIR); "--" ends the options:
  --dest DIR             Save folder (default: the current folder; demo:
                         ./recordings).
  --split                One file per announced song (turns off a CUE sheet that
                         the settings file asks for).
  --new-folder           With --split: put the recording into a folder of its own.
  --folder-from-stream   Name that folder after the station (default: date and time).
  --delete-incomplete    With --split: delete the file recorded before the first title.
  --tags                 Tag finished song files (ID3v1 and ID3v2.3; an Ogg
                         song's comment header gets the recording's fields).
  --cue                  Record into one file and write a CUE sheet beside it
                         (turns --split and splitting from the settings file off).
  --songlist html|text   Write a song list when the recording ends.
  --playlist pls|m3u     Write a playlist when the recording ends.
  --folder-icon          Give a new recording folder the program's icon and an
                         info tip (Desktop.ini, and .directory for KDE).
  --winamp               Identify to the server as Winamp.
  --reconnect            When the network ends the recording (a reset, a
                         close by the server, a time-out), record again from
                         the same station into the same files, after 2, 4, 8
                         ... up to 60 seconds, giving up after 10 tries in a
                         row that bring no audio.
  --ca-file FILE         Trust the CA certificates in FILE (PEM) for https
                         stations and playlists, besides the system's; also
                         taken from AIRWAVEBOTTLER_CA_FILE. Certificates are
                         always verified.
  --for SECONDS          Stop after SECONDS (then as if stopped by the user).
  --home DIR             Program folder holding System/ (settings and languages);
                         also taken from AIRWAVEBOTTLER_HOME.
  --radio-browser-server HOST[:PORT]
                         Ask this Radio Browser server (https) instead of the
                         servers that the directory's own list names: a
                         self-hosted mirror (settings file: [Radio Browser]
                         Server=HOST[:PORT]).

Options of search:
  --tag T                Stations with the tag T.
  --country CC           Stations of the country with the two-letter code CC.
  --language L           Stations in the language L.
  --codec C              Stations in the codec C (mp3, aac, ogg ...).
  --min-bitrate N        Stations of at least N kbit/s.
  --order votes|clicks|name
                         Most votes first (default), most clicks first, or by name.
  --limit N              At most N stations (default 100, at most 5000).
  --offset N             Leave out the first N (the next page: --offset 100).
  --json                 One JSON object a line, for scripts.
  --help                 Show this help.
  --version              Show the version.

Output: on a terminal, one status line (state, current title, time, bytes
recorded, rate, songs) is rewritten in place and each finished song is printed
above it. Piped or redirected, each status text of the recorder is one line
(buffering at most once per 10 %). Control characters in texts from the
network are printed as spaces. The reason why a recording or a resolution
failed is printed last, on standard error.

SIGINT (Ctrl-C), SIGTERM and SIGHUP (the terminal closed) stop the recording:
the connection is closed, the recording is finished (song list, playlist, CUE
sheet) and the program exits. They also end a playlist's download, and a
standard output whose reader has gone stops the recording in the same way.

Exit status: 0 when the recording ended by a stop or by --for, 1 when it ended
for another reason (printed on standard error), 2 for bad usage. search: 0
when the directory answered (with stations or none), 1 when it did not.
)";
}

namespace {

std::string OneOf(const std::string& option, const std::string& value, const char* first,
                  const char* second) {
  if (value != first && value != second)
    throw std::invalid_argument(option + " takes " + first + " or " + second + ", not \"" + value + "\"");
  return value;
}

double Seconds(const std::string& value) {
  size_t used = 0;
  double seconds = -1;
  try {
    seconds = std::stod(value, &used);
  } catch (const std::exception&) {
  }
  if (used != value.size() || !(seconds >= 0) || !std::isfinite(seconds))
    throw std::invalid_argument("--for takes a number of seconds, not \"" + value + "\"");
  return seconds;
}

std::optional<int32_t> WholeNumber(const std::string& value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || value.size() > 9)
    return std::nullopt;
  return static_cast<int32_t>(std::stol(value));
}

int32_t NumberIn(const std::string& option, const std::string& value, int32_t least, int32_t most) {
  std::optional<int32_t> number = WholeNumber(value);
  if (!number || *number < least || *number > most)
    throw std::invalid_argument(option + " takes a number from " + std::to_string(least) + " to " +
                                std::to_string(most) + ", not \"" + value + "\"");
  return *number;
}

// The options of the directory; false when `argument` is none of them.
bool ParseDirectoryOption(const std::string& argument, const std::function<std::string()>& value,
                          CliDirectoryOptions& options) {
  if (argument == "--tag") {
    options.tag = value();
  } else if (argument == "--country") {
    std::string code = value();
    if (code.size() != 2 || !std::isalpha(static_cast<unsigned char>(code[0])) ||
        !std::isalpha(static_cast<unsigned char>(code[1])))
      throw std::invalid_argument("--country takes a two-letter country code, not \"" + code + "\"");
    options.country = code;
  } else if (argument == "--language") {
    options.language = value();
  } else if (argument == "--codec") {
    options.codec = value();
  } else if (argument == "--min-bitrate") {
    options.minBitrate = NumberIn(argument, value(), 0, 100000);
  } else if (argument == "--order") {
    std::string order = value();
    if (order != "votes" && order != "clicks" && order != "name")
      throw std::invalid_argument("--order takes votes, clicks or name, not \"" + order + "\"");
    options.order = order;
  } else if (argument == "--limit") {
    options.limit = NumberIn(argument, value(), 1, kMaxStations);
  } else if (argument == "--offset") {
    options.offset = NumberIn(argument, value(), 0, std::numeric_limits<int32_t>::max() / 2);
  } else if (argument == "--json") {
    options.json = true;
  } else if (argument == "--station") {
    std::string uuid = value();
    if (!IsStationUuid(uuid))
      throw std::invalid_argument("--station takes a station id such as 01234567-89ab-cdef-0123-456789abcdef, not \"" +
                                  uuid + "\"");
    options.station = uuid;
  } else if (argument == "--radio-browser-server") {
    std::string server = value();
    if (!ParseApiServer(server))
      throw std::invalid_argument("--radio-browser-server takes HOST[:PORT], not \"" + server + "\"");
    options.server = server;
  } else {
    return false;
  }
  return true;
}

// The search options given to another command than search.
void CheckDirectoryOptions(const std::string& command, const CliDirectoryOptions& options) {
  const bool searchOptions = options.tag || options.country || options.language || options.codec ||
                             options.minBitrate || options.order || options.limit || options.offset || options.json;
  if (searchOptions && command != "search") throw std::invalid_argument("the search options go with search only");
  if (options.station && command != "record") throw std::invalid_argument("--station goes with record only");
}

}  // namespace

CliOptions ParseCliOptions(const std::vector<std::string>& arguments) {
  CliOptions options;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t index = 0; index < arguments.size(); ++index) {
    std::string argument = arguments[index];
    if (optionsEnded || !argument.starts_with("-") || argument.size() == 1) {
      positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // --name=value as well as --name value.
    std::optional<std::string> attached;
    if (size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string::npos) {
      attached = argument.substr(equals + 1);
      argument.resize(equals);
    }
    auto value = [&] {
      if (attached) return *std::exchange(attached, std::nullopt);
      if (index + 1 >= arguments.size()) throw std::invalid_argument(argument + " needs a value");
      return arguments[++index];
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--dest") {
      options.dest = value();
    } else if (argument == "--home") {
      options.home = value();
    } else if (argument == "--split") {
      options.split = true;
    } else if (argument == "--new-folder") {
      options.newFolder = true;
    } else if (argument == "--folder-from-stream") {
      options.folderFromStream = true;
    } else if (argument == "--delete-incomplete") {
      options.deleteIncomplete = true;
    } else if (argument == "--tags") {
      options.tags = true;
    } else if (argument == "--cue") {
      options.cue = true;
    } else if (argument == "--songlist") {
      options.songlist = OneOf(argument, value(), "html", "text");
    } else if (argument == "--playlist") {
      options.playlist = OneOf(argument, value(), "pls", "m3u");
    } else if (argument == "--folder-icon") {
      options.folderIcon = true;
    } else if (argument == "--winamp") {
      options.winamp = true;
    } else if (argument == "--reconnect") {
      options.reconnect = true;
    } else if (argument == "--ca-file") {
      options.caFile = value();
    } else if (argument == "--for") {
      options.forSeconds = Seconds(value());
    } else if (ParseDirectoryOption(argument, value, options.directory)) {
    } else {
      throw std::invalid_argument("unknown option " + argument);
    }
    if (attached) throw std::invalid_argument(argument + " takes no value");
  }
  if (options.help || options.version) return options;
  if (positional.empty()) throw std::invalid_argument("a command is needed");
  options.command = positional[0];
  bool needsAddress = options.command == "resolve" || (options.command == "record" && !options.directory.station);
  bool known = needsAddress || options.command == "record" || options.command == "demo" ||
               options.command == "search" || options.command == "settings" || options.command == "languages";
  if (!known) throw std::invalid_argument("unknown command \"" + options.command + "\"");
  CheckDirectoryOptions(options.command, options.directory);
  if (options.command == "search") {
    if (positional.size() > 2) throw std::invalid_argument("search takes one TEXT (in quotes when it has spaces)");
    if (positional.size() == 2) options.directory.text = positional[1];
  } else if (options.command == "record" && options.directory.station) {
    if (positional.size() != 1) throw std::invalid_argument("record takes an ADDRESS or --station, not both");
  } else if (needsAddress) {
    if (positional.size() != 2) throw std::invalid_argument(options.command + " takes one ADDRESS");
    options.address = positional[1];
  } else if (positional.size() != 1) {
    throw std::invalid_argument(options.command + " takes no ADDRESS");
  }
  return options;
}
