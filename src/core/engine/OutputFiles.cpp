#include "engine/OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/RecordingOptions.h"
#include "engine/StreamClient.h"
#include "frontend/Console.h"
#include "sys/FileIo.h"

std::string SaveFolder() { return RecordingSettings().saveFolder; }

std::string RecordingFolder() { return JoinPath(SaveFolder(), StreamClient.FolderName.Get()); }

namespace {

// The files the running recording created, by identity, with the path each
// was created at, so that a file of the same name that is not one of them is
// never removed. Kept per thread, as the open output file is: each recording
// runs on a worker of its own.
using FileIdentity = std::pair<dev_t, ino_t>;
thread_local std::map<FileIdentity, std::string> createdFiles;

// The identity of the regular file (not a link) at `path`.
std::optional<FileIdentity> IdentityOf(const std::string& path, off_t* size = nullptr) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (size) *size = info.st_size;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

std::string CreateError(const std::string& path, int error) {
  return "Cannot create file \"" + path + "\". " + ErrorText(error);
}

// Creates a new empty file: a file or a link of that name makes it fail with
// EEXIST, so nothing that exists is emptied or reached through. 0 or the errno.
int CreateNew(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.Valid()) return errno;
  struct stat info;
  if (::fstat(fd.Get(), &info) == 0) createdFiles[{info.st_dev, info.st_ino}] = path;
  return fd.Close() ? 0 : errno;
}

struct Created {
  std::string name;     // the name taken
  std::string failure;  // or why none was
};

// Creates `name` in `folder` or, from `firstNumber` on, "(n) name", whichever
// is free first.
Created CreateNumbered(const std::string& folder, const std::string& name, int firstNumber) {
  for (int number = firstNumber; number <= kMaxFileNumber; ++number) {
    std::string candidate = number == 0 ? name : NumberedFileName(number, name);
    int error = CreateNew(JoinPath(folder, candidate));
    if (error == 0) return {candidate, ""};
    if (error != EEXIST) return {"", CreateError(JoinPath(folder, candidate), error)};
  }
  return {"", CreateError(JoinPath(folder, name), EEXIST)};
}

// The empty CUE file beside the audio, written as the recording's other
// documents are: the recording's own is emptied, anything else keeps its
// place and the sheet takes a numbered name.
std::string CreateCueFile(const std::string& fileName) {
  if (!RecordingSettings().createCUE) return "";
  std::shared_ptr<RecordingDocuments> documents = StreamClient.Documents();
  if (!documents) return "";
  return documents->Write(JoinPath(SaveFolder(), CueFileNameFor(fileName)), "").value_or("");
}

bool OwnFolder() { return RecordingSettings().splitFiles && RecordingSettings().newFolder; }

bool Finish(const Created& created) {
  std::string failure = created.failure.empty() ? CreateCueFile(created.name) : created.failure;
  if (failure.empty()) return true;
  StreamClient.StopReason = failure;
  return false;
}

// The first file with a recording folder of its own: `name` must be free in
// the save folder, where the audio goes first, and in the recording folder,
// where its empty namesake waits.
Created CreateFirstInOwnFolder(const std::string& name) {
  const std::string inSaveFolder = JoinPath(SaveFolder(), name);
  const std::string inFolder = JoinPath(RecordingFolder(), name);
  int error = CreateNew(inSaveFolder);
  if (error == 0) {
    error = CreateNew(inFolder);
    if (error == 0) return {name, ""};
    RemoveIfCreatedHere(inSaveFolder);
    if (error != EEXIST) return {"", CreateError(inFolder, error)};
  } else if (error != EEXIST) {
    return {"", CreateError(inSaveFolder, error)};
  }
  return CreateNumbered(RecordingFolder(), name, 1);
}

}  // namespace

void BeginRecordingFiles() { createdFiles.clear(); }

bool CreateFirstOutputFile(const std::string& name) {
  Created created = OwnFolder() ? CreateFirstInOwnFolder(name) : CreateNumbered(SaveFolder(), name, 0);
  if (created.failure.empty()) {
    StreamClient.FileName = created.name;
    if (!OwnFolder()) StreamClient.FirstFileName = created.name;
  }
  return Finish(created);
}

bool CreateOutputFile(const std::string& name) {
  Created created = CreateNumbered(OwnFolder() ? RecordingFolder() : SaveFolder(), name, 0);
  if (created.failure.empty()) StreamClient.FileName = created.name;
  return Finish(created);
}

bool RenameEmptyFirstOutputFile(const std::string& name) {
  CloseOutputFile();
  const std::string fileName = StreamClient.FileName;
  const std::string firstFileName = StreamClient.FirstFileName;
  std::vector<std::string> made = {JoinPath(SaveFolder(), firstFileName)};
  if (OwnFolder()) made.push_back(JoinPath(RecordingFolder(), fileName));
  for (const std::string& path : made)
    if (IsEmptyFile(path)) RemoveIfCreatedHere(path);
  StreamClient.FirstFileName = name;
  return CreateFirstOutputFile(name);
}

void RemoveIfCreatedHere(const std::string& path) {
  std::optional<FileIdentity> identity = IdentityOf(path);
  if (!identity || createdFiles.erase(*identity) == 0) return;
  ::unlink(path.c_str());
}

void RewriteCreatedFile(const std::string& path, const std::function<void()>& rewrite) {
  std::optional<FileIdentity> before = IdentityOf(path);
  const bool created = before && createdFiles.erase(*before) > 0;
  rewrite();
  if (!created) return;
  // Whatever the rewrite left at the path is the recording's file now; if it
  // failed, the file there is still the one created.
  if (std::optional<FileIdentity> after = IdentityOf(path)) createdFiles[*after] = path;
}

void RemoveEmptyFilesCreatedHere() {
  for (auto it = createdFiles.begin(); it != createdFiles.end();) {
    off_t size = -1;
    if (IdentityOf(it->second, &size) == it->first && size == 0) {
      ::unlink(it->second.c_str());
      it = createdFiles.erase(it);
    } else {
      ++it;
    }
  }
}

std::string CurrentOutputPath() {
  std::string fileName = StreamClient.FileName;
  std::string firstFileName = StreamClient.FirstFileName;
  const RecordingOptions& options = RecordingSettings();
  // The one file of a recording that is not split keeps FirstFileName's
  // name, unless a new stream type after a reconnect gave it a new file.
  if (!options.splitFiles) return JoinPath(SaveFolder(), fileName);
  if (fileName != firstFileName)
    return options.newFolder ? JoinPath(RecordingFolder(), fileName) : JoinPath(SaveFolder(), fileName);
  return JoinPath(SaveFolder(), firstFileName);
}

namespace {

// The file the worker appends to, kept open while its path stays the same,
// so that a block costs one write instead of an open, a write and a close.
// A file that was removed meanwhile (no links left) is opened again, so the
// audio goes where its name says, as it would with a fresh open per block.
struct OpenOutputFile {
  std::string path;
  UniqueFd fd;
};
thread_local OpenOutputFile outputFile;

int OutputFileFor(const std::string& path) {
  if (outputFile.fd.Valid() && outputFile.path == path) {
    struct stat info;
    if (::fstat(outputFile.fd.Get(), &info) == 0 && info.st_nlink > 0) return outputFile.fd.Get();
  }
  CloseOutputFile();
  // A link put in the file's place is not followed.
  outputFile.fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (outputFile.fd.Valid()) outputFile.path = path;
  return outputFile.fd.Get();
}

}  // namespace

void CloseOutputFile() {
  outputFile.fd.Close();
  outputFile.path.clear();
}

bool AppendToOutputFile(std::string_view block) {
  StreamClient.LastWrite = 0;
  std::string path = CurrentOutputPath();
  int fd = OutputFileFor(path);
  int error = fd < 0 ? errno : WriteAll(fd, block);
  if (error != 0) {
    CloseOutputFile();
    std::string message = "Cannot write to file \"" + path + "\". " + ErrorText(error);
    StreamClient.StopReason = message;
    SetConsoleMessage(message);
    return false;
  }
  StreamClient.LastWrite = static_cast<int64_t>(block.size());
  return true;
}

bool IsEmptyFile(const std::string& path) {
  // Without waiting on a FIFO, and never through a link.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return false;
  struct stat info;
  return ::fstat(fd.Get(), &info) == 0 && info.st_size <= 2;
}
