#include "documents/DocumentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "sys/FileIo.h"
#include "text/FileNames.h"
#include "text/TextUtil.h"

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

struct Temporary {
  std::string path;
  UniqueFd fd;
};

// A new temporary file beside `path`, with `text` in it and still open (its
// identity is the document's once it has taken the document's place); the
// failure's message otherwise.
std::optional<std::string> WriteTemporary(const std::string& path, std::string_view text, Temporary& temporary) {
  temporary.path = path + "~";
  temporary.fd = UniqueFd(CreateTemporary(temporary.path));
  if (!temporary.fd.Valid()) return FailureMessage("Cannot create file", path, errno);
  if (int error = WriteAll(temporary.fd.Get(), text)) {
    ::unlink(temporary.path.c_str());
    return FailureMessage("Cannot write file", path, error);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WriteDocument(const std::string& path, std::string_view text) {
  Temporary temporary;
  if (std::optional<std::string> failure = WriteTemporary(path, text, temporary)) return failure;
  int error = temporary.fd.Close() ? 0 : errno;
  if (error == 0 && std::rename(temporary.path.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) return std::nullopt;
  ::unlink(temporary.path.c_str());
  return FailureMessage("Cannot write file", path, error);
}

bool RecordingDocuments::StillWritten(const Written& written) const {
  struct stat info;
  return ::lstat(written.path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == written.device &&
         info.st_ino == written.inode;
}

std::optional<std::string> RecordingDocuments::Write(const std::string& wanted, std::string_view text) {
  std::lock_guard lock(mutex_);
  auto known = written_.find(wanted);
  const bool replace = known != written_.end() && StillWritten(known->second);
  const std::string first = replace ? known->second.path : wanted;
  Temporary temporary;
  if (std::optional<std::string> failure = WriteTemporary(first, text, temporary)) return failure;
  struct stat info;
  int error = ::fstat(temporary.fd.Get(), &info) == 0 ? 0 : errno;
  if (error == 0 && !temporary.fd.Close()) error = errno;
  std::string placed = first;
  if (error == 0 && replace) {
    if (std::rename(temporary.path.c_str(), placed.c_str()) != 0) error = errno;
  } else if (error == 0) {
    error = EEXIST;
    for (int number = 0; number <= kMaxFileNumber && error == EEXIST; ++number) {
      placed = number == 0 ? wanted : NumberedFilePath(number, wanted);
      error = RenameNoReplace(temporary.path, placed);
    }
    if (error != 0) placed = wanted;
  }
  if (error != 0) {
    ::unlink(temporary.path.c_str());
    return FailureMessage("Cannot write file", placed, error);
  }
  written_[wanted] = Written{placed, info.st_dev, info.st_ino};
  return std::nullopt;
}

std::string RecordingDocuments::PathOf(const std::string& wanted) const {
  std::lock_guard lock(mutex_);
  auto known = written_.find(wanted);
  return known == written_.end() ? wanted : known->second.path;
}

bool RecordingDocuments::Wrote(const std::string& wanted) const {
  std::lock_guard lock(mutex_);
  return written_.count(wanted) > 0;
}

void RecordingDocuments::RemoveEmpty() {
  std::lock_guard lock(mutex_);
  for (auto it = written_.begin(); it != written_.end();) {
    struct stat info;
    if (StillWritten(it->second) && ::lstat(it->second.path.c_str(), &info) == 0 && info.st_size == 0) {
      ::unlink(it->second.path.c_str());
      it = written_.erase(it);
    } else {
      ++it;
    }
  }
}

std::string WantedDocumentPath(const RecordingRecord& record, std::string_view extension) {
  std::string folder = record.splitFiles && record.newFolder ? JoinPath(record.saveFolder, record.folderName)
                                                             : record.saveFolder;
  return JoinPath(folder, record.firstFileName + std::string(extension));
}

std::string RecordingDocumentPath(const RecordingRecord& record, std::string_view extension) {
  std::string wanted = WantedDocumentPath(record, extension);
  return record.documents ? record.documents->PathOf(wanted) : wanted;
}

std::optional<std::string> WriteRecordingDocument(const RecordingRecord& record, const std::string& wanted,
                                                  std::string_view text) {
  return record.documents ? record.documents->Write(wanted, text) : WriteDocument(wanted, text);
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
