#include "documents/DocumentFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/OutputFiles.h"
#include "config/Settings.h"
#include "engine/RecordingOptions.h"
#include "text/TextUtil.h"

std::string RecordingDocumentPath(std::string_view extension) {
  std::string folder = RecordingSettings().splitFiles && RecordingSettings().newFolder ? RecordingFolder() : SaveFolder();
  return JoinPath(folder, StreamClient.FirstFileName.Get() + std::string(extension));
}

namespace {

std::string FailureMessage(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " \"" + path + "\". " + std::generic_category().message(error);
}

}  // namespace

std::optional<std::string> WriteDocument(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return FailureMessage("Cannot create file", path, errno);
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      int error = written < 0 ? errno : ENOSPC;
      ::close(fd);
      return FailureMessage("Cannot write file", path, error);
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  if (::close(fd) != 0) return FailureMessage("Cannot write file", path, errno);
  return std::nullopt;
}

std::string TotalLength(TDateTime now) {
  return FormatDuration(now - StreamClient.StartTime.Get(), false);
}

std::vector<std::string> SongLengths(const TSongs& songs, TDateTime now) {
  std::vector<std::string> lengths;
  if (songs.size() == 1) {
    lengths.push_back(TotalLength(now));
    return lengths;
  }
  for (size_t i = 0; i + 1 < songs.size(); ++i)
    lengths.push_back(DropLastChars(songs[i].Duration, 4));
  if (!songs.empty())
    lengths.push_back(FormatDuration(
        now - StreamClient.StartTime.Get() - StreamClient.SongStart.Get(), false));
  return lengths;
}
