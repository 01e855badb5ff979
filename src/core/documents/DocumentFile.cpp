#include "documents/DocumentFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "sys/FileIo.h"
#include "text/FileNames.h"
#include "text/TextUtil.h"

std::string RecordingDocumentPath(const RecordingRecord& record, std::string_view extension) {
  std::string folder = record.splitFiles && record.newFolder ? JoinPath(record.saveFolder, record.folderName)
                                                             : record.saveFolder;
  return JoinPath(folder, record.firstFileName + std::string(extension));
}

namespace {

std::string FailureMessage(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " \"" + path + "\". " + std::generic_category().message(error);
}

int CreateTemporary(const std::string& temporary) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temporary.c_str(), flags, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left over from a write that was cut short; unlink removes a link, not what it names.
    ::unlink(temporary.c_str());
    fd = ::open(temporary.c_str(), flags, 0666);
  }
  return fd;
}

}  // namespace

std::optional<std::string> WriteDocument(const std::string& path, std::string_view text) {
  const std::string temporary = path + "~";
  UniqueFd fd(CreateTemporary(temporary));
  if (!fd.Valid()) return FailureMessage("Cannot create file", path, errno);
  int error = WriteAll(fd.Get(), text);
  if (error == 0 && !fd.Close()) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) return std::nullopt;
  ::unlink(temporary.c_str());
  return FailureMessage("Cannot write file", path, error);
}

std::string TotalLength(const RecordingRecord& record) {
  return FormatDuration(record.now - record.startTime, false);
}

std::vector<std::string> SongLengths(const RecordingRecord& record) {
  const TSongs& songs = record.songs;
  std::vector<std::string> lengths;
  for (size_t i = 0; i < songs.size(); ++i) {
    if (songs[i].ExactLength)
      lengths.push_back(FormatDuration(*songs[i].ExactLength, false));
    else if (songs.size() == 1)
      lengths.push_back(TotalLength(record));
    else if (i + 1 < songs.size())
      lengths.push_back(DropLastChars(songs[i].Duration, 4));
    else
      lengths.push_back(FormatDuration(record.now - record.startTime - record.songStart, false));
  }
  return lengths;
}
