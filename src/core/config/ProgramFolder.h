#pragma once
// Which folder is the program's own: the one that holds System/ with the
// settings file and the language files.
//
// It is the folder of the executable, so that a built or unpacked tree runs
// in place, unless `--home DIR` or AIRWAVEBOTTLER_HOME names another (one
// without a System/ folder is given a copy of the program's files). When that
// folder cannot be written or has no System/, as with a copy installed under
// /usr, a per-user folder is used instead: $XDG_DATA_HOME/airwavebottler,
// else ~/.local/share/airwavebottler, filled with the program's System/ and
// Changelog.txt the first time (files already there are kept).
//
// The program's files are the System/ folder and Changelog.txt beside the
// executable, or, in an installed layout, under share/airwavebottler/ (see
// InstalledFilesFolder).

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

// Where an install puts the program's read-only files for an executable in
// `executableFolder`: <prefix>/share/airwavebottler beside <prefix>/bin.
std::string InstalledFilesFolder(std::string_view executableFolder);

// Where an install puts the program's loadable modules (the directory
// window's browser) for an executable in `executableFolder`:
// <prefix>/<libdir>/airwavebottler beside <prefix>/bin.
std::string InstalledModulesFolder(std::string_view executableFolder);

// The folder whose System/ and Changelog.txt a program folder is filled
// from: the executable's folder when it has a System/ folder, else the
// installed files' folder when that has one, else the executable's folder.
std::string ProgramFilesFolder(std::string_view executableFolder);

// The sources of this process: `homeOption` as the front end parsed it, the
// environment and /proc/self/exe.
ProgramFolderSources CurrentProgramFolderSources(std::string_view homeOption);

// Decides the folder, creating and filling a per-user or named folder when
// needed. Returns an absolute path without a trailing "/" ("" for "/").
std::string ChooseProgramFolder(const ProgramFolderSources& sources);

// Sets ProgramFolder for this process; call once at start-up.
void SetUpProgramFolder(std::string_view homeOption);
