#pragma once
// Files at the level of descriptors: one owner per descriptor, whole-buffer
// writes, and whole-file reads that refuse anything but a regular file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Owns one file descriptor and closes it once.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release();
  // Closes now; false when close reports an error (a write-back failure).
  bool Close();

 private:
  int fd_;
};

// Writes all of `data`, retrying after interruptions and short writes.
// 0, or the errno of the failure (ENOSPC for a write that wrote nothing).
int WriteAll(int fd, std::string_view data);

// Moves the file `from` to `to` unless something (a file, a folder, a link)
// is there already: 0, EEXIST, or the errno of another failure. On a file
// system that cannot refuse a replacement in the move itself, the test just
// before it is the guard.
int RenameNoReplace(const std::string& from, const std::string& to);

// The whole content of a regular file, at most `maxBytes` of it. Nothing when
// the file does not exist. Throws std::system_error when it cannot be read, or
// with EINVAL when the path names something else (a FIFO would block the
// reader, a device may never end).
std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes = 64 * 1024 * 1024);

// An exclusive lock on a folder (flock), held while the object lives, so
// that programs which change files in it take turns. It waits for the
// holder; a folder that cannot be opened is not locked (Locked() false).
// The lock is the open folder's: two locks in one process exclude each other
// too.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  bool Locked() const { return locked_; }

 private:
  UniqueFd fd_;
  bool locked_ = false;
};
