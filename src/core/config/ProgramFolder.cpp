#include "config/ProgramFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "config/Settings.h"
#include "sys/FileIo.h"
#include "text/TextUtil.h"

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

std::optional<std::string> ReadSmallFile(const std::string& path) {
  try {
    return ReadRegularFile(path, 1024 * 1024);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// FNV-1a: the same on every build, which the note of copied files needs.
std::string ContentHash(std::string_view content) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : content) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool WriteWhole(const std::string& path, std::string_view content) {
  const std::string part = path + ".part";
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    if (!(file << content) || !file.flush()) return false;
  }
  std::error_code error;
  fs::rename(part, path, error);
  if (error) fs::remove(part, error);
  return !error;
}

// The shipped language files as they were when last copied into a program
// folder: a copy that still reads so has not been edited by the user, and a
// newer shipped file replaces it. A copy that differs from both is the
// user's and stays; so does any copy of a folder filled before this note
// was kept, unless it already matches the shipped file.
constexpr const char* kShippedLanguagesNote = "/.shipped-languages";

void RefreshShippedLanguages(const std::string& from, const std::string& to) {
  std::map<std::string, std::string> copied;  // file name -> hash of the copy made
  if (std::optional<std::string> note = ReadSmallFile(to + kShippedLanguagesNote)) {
    std::istringstream lines(*note);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream entry(line);
      std::string name, hash;
      if (entry >> name >> hash) copied[name] = hash;
    }
  }
  const std::map<std::string, std::string> before = copied;
  std::error_code error;
  for (fs::directory_iterator it(from + "/System/Languages", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!EndsWith(name, ".lng") || name.find_first_of(" \t\r\n") != std::string::npos) continue;
    const std::optional<std::string> shipped = ReadSmallFile(it->path().string());
    if (!shipped) continue;
    const std::string target = to + "/System/Languages/" + name;
    const std::optional<std::string> copy = ReadSmallFile(target);
    const std::string shippedHash = ContentHash(*shipped);
    if (copy && *copy == *shipped) {
      copied[name] = shippedHash;
    } else if (copy && copied.count(name) && copied[name] == ContentHash(*copy)) {
      if (WriteWhole(target, *shipped)) copied[name] = shippedHash;
    }
  }
  if (copied == before) return;
  std::string note = "# The shipped language files as last copied here.\n";
  for (const auto& [name, hash] : copied) note += name + " " + hash + "\n";
  WriteWhole(to + kShippedLanguagesNote, note);
}

// Gives `to` a System/ folder and copies the executable's files into it,
// keeping any file that is there already (the user's settings above all),
// except that shipped language files the user has not edited are refreshed.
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
  RefreshShippedLanguages(from, to);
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
