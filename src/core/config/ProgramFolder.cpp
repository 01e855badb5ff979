#include "config/ProgramFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "config/Settings.h"

namespace fs = std::filesystem;

// An install's share/airwavebottler and lib/airwavebottler as seen from its
// bin/; the build sets them from the install directories it was configured
// with. Being relative, they hold for whatever prefix the files went to.
#ifndef AWB_INSTALLED_FILES_FROM_BIN
#define AWB_INSTALLED_FILES_FROM_BIN "../share/airwavebottler"
#endif
#ifndef AWB_INSTALLED_MODULES_FROM_BIN
#define AWB_INSTALLED_MODULES_FROM_BIN "../lib/airwavebottler"
#endif

namespace {

constexpr const char* kInstalledFilesFromBin = AWB_INSTALLED_FILES_FROM_BIN;
constexpr const char* kInstalledModulesFromBin = AWB_INSTALLED_MODULES_FROM_BIN;

// Folders are kept without a trailing "/", so "/" itself becomes "" and
// ProgramFolder + "/System" never holds "//".
std::string WithoutTrailingSlash(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

std::string Absolute(std::string_view path) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(path), error);
  if (error) absolute = fs::path(path);
  return WithoutTrailingSlash(absolute.lexically_normal().string());
}

std::string FromExecutableFolder(std::string_view executableFolder, const char* relative) {
  return Absolute(WithoutTrailingSlash(std::string(executableFolder)) + "/" + relative);
}

std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool HasSystemFolder(const std::string& folder) {
  std::error_code error;
  return fs::is_directory(folder + "/System", error);
}

bool Usable(const std::string& folder) {
  std::error_code error;
  const std::string system = folder + "/System";
  return fs::is_directory(system, error) && ::access(system.c_str(), W_OK | X_OK) == 0;
}

// Gives `to` a System/ folder and copies the executable's files into it,
// keeping any file that is there already (the user's settings above all).
void FillFrom(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::create_directories(to + "/System", error);
  if (error) return;
  if (fs::is_directory(from + "/System", error))
    fs::copy(from + "/System", to + "/System",
             fs::copy_options::recursive | fs::copy_options::skip_existing, error);
  if (fs::is_regular_file(from + "/Changelog.txt", error))
    fs::copy_file(from + "/Changelog.txt", to + "/Changelog.txt", fs::copy_options::skip_existing,
                  error);
}

std::string PerUserFolder(const ProgramFolderSources& sources) {
  // A relative XDG_DATA_HOME is invalid and ignored.
  if (!sources.xdgDataHome.empty() && sources.xdgDataHome.front() == '/')
    return WithoutTrailingSlash(sources.xdgDataHome) + "/airwavebottler";
  if (!sources.userHome.empty()) return WithoutTrailingSlash(sources.userHome) + "/.local/share/airwavebottler";
  return "";
}

}  // namespace

std::string ExecutableFolder() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return Absolute(".");
  return WithoutTrailingSlash(executable.parent_path().string());
}

std::string InstalledFilesFolder(std::string_view executableFolder) {
  return FromExecutableFolder(executableFolder, kInstalledFilesFromBin);
}

std::string InstalledModulesFolder(std::string_view executableFolder) {
  return FromExecutableFolder(executableFolder, kInstalledModulesFromBin);
}

std::string ProgramFilesFolder(std::string_view executableFolder) {
  const std::string beside = WithoutTrailingSlash(std::string(executableFolder));
  if (HasSystemFolder(beside)) return beside;
  const std::string installed = InstalledFilesFolder(beside);
  return HasSystemFolder(installed) ? installed : beside;
}

ProgramFolderSources CurrentProgramFolderSources(std::string_view homeOption) {
  ProgramFolderSources sources;
  sources.homeOption = std::string(homeOption);
  sources.homeVariable = Getenv("AIRWAVEBOTTLER_HOME");
  sources.executableFolder = ExecutableFolder();
  sources.xdgDataHome = Getenv("XDG_DATA_HOME");
  sources.userHome = Getenv("HOME");
  if (sources.userHome.empty())
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) sources.userHome = user->pw_dir;
  return sources;
}

std::string ChooseProgramFolder(const ProgramFolderSources& sources) {
  const std::string& named = !sources.homeOption.empty() ? sources.homeOption : sources.homeVariable;
  const std::string base = named.empty() ? WithoutTrailingSlash(sources.executableFolder) : Absolute(named);
  const std::string files = ProgramFilesFolder(sources.executableFolder);
  if (!named.empty() && !HasSystemFolder(base)) FillFrom(files, base);
  if (Usable(base)) return base;

  const std::string perUser = PerUserFolder(sources);
  if (perUser.empty()) return base;
  const std::string folder = Absolute(perUser);
  FillFrom(files, folder);
  return Usable(folder) ? folder : base;
}

void SetUpProgramFolder(std::string_view homeOption) {
  ProgramFolder = ChooseProgramFolder(CurrentProgramFolderSources(homeOption));
}
