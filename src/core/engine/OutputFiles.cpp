#include "engine/OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/Settings.h"
#include "engine/RecordingOptions.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "text/TextUtil.h"
#include "frontend/Console.h"

std::string SanitizeFileName(std::string_view name) {
  std::string result(name);
  for (char forbidden : ForbiddenFileNameChars) std::replace(result.begin(), result.end(), forbidden, '_');
  return result;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += '/';
  path += name;
  return path;
}

std::string ExtractFileExt(std::string_view name) {
  size_t dot = name.find_last_of("./");
  if (dot == std::string_view::npos || name[dot] != '.') return std::string();
  return std::string(name.substr(dot));
}

std::string FirstFileNameFor(std::string_view stamp, std::string_view streamName,
                             std::string_view extension) {
  size_t fixed = stamp.size() + 3 + 1 + extension.size();
  std::string station = CutUtf8(streamName, kFileNameBudget > fixed ? kFileNameBudget - fixed : 0);
  std::string name(stamp);
  name.append(" - ").append(station).append(".").append(extension);
  return SanitizeFileName(name);
}

std::string SongFileNameFor(std::string_view title, std::string_view extension) {
  size_t fixed = kSongFileSuffix.size() + extension.size();
  std::string name = CutUtf8(SanitizeFileName(title), kFileNameBudget - fixed);
  name.append(kSongFileSuffix).append(extension);
  return name;
}

std::string FolderNameFromStream(std::string_view streamName) {
  std::string name = CutUtf8(SanitizeFileName(streamName), kFileNameBudget);
  // "." and ".." would name the save folder or its parent.
  if (!name.empty() && name.find_first_not_of('.') == std::string::npos)
    name.assign(name.size(), '_');
  return name;
}

std::string CueFileNameFor(std::string_view fileName) {
  return ReplaceAll(fileName, ExtractFileExt(fileName), "") + ".cue";
}

std::string SaveFolder() { return RecordingSettings().saveFolder; }

std::string RecordingFolder() { return JoinPath(SaveFolder(), StreamClient.FolderName.Get()); }

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::string CreateError(const std::string& path, int error) {
  return "Cannot create file \"" + path + "\". " + std::strerror(error);
}

// Creates the file empty, or empties it; the failure's message otherwise.
std::string CreateEmpty(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return CreateError(path, errno);
  ::close(fd);
  return std::string();
}

}  // namespace

bool CreateOutputFile(const std::string& name) {
  std::string path;
  if (RecordingSettings().splitFiles && RecordingSettings().newFolder) {
    std::string folder = RecordingFolder();
    path = JoinPath(folder, name);
    if (Exists(path)) {
      path.clear();
      for (int number = 1; number <= 1000 && path.empty(); ++number) {
        std::string numbered = "(" + std::to_string(number) + ") " + name;
        if (!Exists(JoinPath(folder, numbered))) {
          StreamClient.FileName = numbered;
          path = JoinPath(folder, numbered);
        }
      }
      if (path.empty()) {
        StreamClient.StopReason = CreateError(JoinPath(folder, name), EEXIST);
        return false;
      }
    }
  } else {
    path = JoinPath(SaveFolder(), name);
  }
  std::string failure = CreateEmpty(path);
  if (failure.empty() && RecordingSettings().createCUE) failure = CreateEmpty(JoinPath(SaveFolder(), CueFileNameFor(name)));
  if (!failure.empty()) {
    StreamClient.StopReason = failure;
    return false;
  }
  return true;
}

std::string CurrentOutputPath() {
  std::string fileName = StreamClient.FileName;
  std::string firstFileName = StreamClient.FirstFileName;
  if (fileName != firstFileName && RecordingSettings().splitFiles)
    return RecordingSettings().newFolder ? JoinPath(RecordingFolder(), fileName) : JoinPath(SaveFolder(), fileName);
  return JoinPath(SaveFolder(), firstFileName);
}

namespace {

// The file the worker appends to, kept open while its path stays the same,
// so that a block costs one write instead of an open, a write and a close.
// A file that was removed meanwhile (no links left) is opened again, so the
// audio goes where its name says, as it would with a fresh open per block.
struct OpenOutputFile {
  std::string path;
  int fd = -1;
};
thread_local OpenOutputFile outputFile;

int OutputFileFor(const std::string& path) {
  if (outputFile.fd >= 0 && outputFile.path == path) {
    struct stat info;
    if (::fstat(outputFile.fd, &info) == 0 && info.st_nlink > 0) return outputFile.fd;
  }
  CloseOutputFile();
  outputFile.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (outputFile.fd >= 0) outputFile.path = path;
  return outputFile.fd;
}

}  // namespace

void CloseOutputFile() {
  if (outputFile.fd >= 0) ::close(outputFile.fd);
  outputFile.fd = -1;
  outputFile.path.clear();
}

bool AppendToOutputFile(std::string_view block) {
  StreamClient.LastWrite = 0;
  std::string path = CurrentOutputPath();
  int error = 0;
  int fd = OutputFileFor(path);
  if (fd < 0) {
    error = errno;
  } else {
    std::string_view rest = block;
    while (!rest.empty()) {
      ssize_t written = ::write(fd, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error = written < 0 ? errno : ENOSPC;
        break;
      }
      rest.remove_prefix(static_cast<size_t>(written));
    }
  }
  if (error != 0) {
    CloseOutputFile();
    std::string message = "Cannot write to file \"" + path + "\". " + std::strerror(error);
    StreamClient.StopReason = message;
    SetConsoleMessage(message);
    return false;
  }
  StreamClient.LastWrite = static_cast<int64_t>(block.size());
  return true;
}

bool IsEmptyFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool empty = ::fstat(fd, &info) == 0 && info.st_size <= 2;
  ::close(fd);
  return empty;
}
