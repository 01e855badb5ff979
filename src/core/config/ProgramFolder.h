#pragma once
// Which folder is the program's own: the one that holds System/ with the
// settings file and the language files.
//
// It is the folder of the executable, so that a built or unpacked tree runs
// in place, unless `--home DIR` or AIRWAVEBOTTLER_HOME names another (one
// without a System/ folder is given a copy of the executable's). When that
// folder cannot be written, as with a copy installed under /usr, a per-user
// folder is used instead: $XDG_DATA_HOME/airwavebottler, else
// ~/.local/share/airwavebottler, filled with the executable's System/ and
// Changelog.txt the first time (files already there are kept).

#include <string>
#include <string_view>

// What the choice depends on; empty texts are not given.
struct ProgramFolderSources {
  std::string homeOption;        // --home DIR
  std::string homeVariable;      // AIRWAVEBOTTLER_HOME
  std::string executableFolder;  // the folder of the running executable
  std::string xdgDataHome;       // XDG_DATA_HOME
  std::string userHome;          // HOME
};

// The folder of the running executable, without a trailing "/" ("" for "/").
std::string ExecutableFolder();

// The sources of this process: `homeOption` as the front end parsed it, the
// environment and /proc/self/exe.
ProgramFolderSources CurrentProgramFolderSources(std::string_view homeOption);

// Decides the folder, creating and filling a per-user or named folder when
// needed. Returns an absolute path without a trailing "/" ("" for "/").
std::string ChooseProgramFolder(const ProgramFolderSources& sources);

// Sets ProgramFolder for this process; call once at start-up.
void SetUpProgramFolder(std::string_view homeOption);
