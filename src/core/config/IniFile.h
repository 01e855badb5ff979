#pragma once
// Profile-style INI files as the settings and language files use them:
// "[Section]" lines, "Key=Value" entries, names compared without regard to
// case, the first section and the first key of a name counting. The model
// keeps every line of the file, so writing a key changes that one line and
// leaves comments, blank lines and unknown entries as they were.
//
// Text is bytes: 8-bit code pages and UTF-8 pass through untouched. Files are
// read with CR LF or LF line ends and written with CR LF.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A file that could not be written; what() is "Unable to write to " + path.
class IniWriteError : public std::runtime_error {
 public:
  explicit IniWriteError(const std::string& path);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The longest value a read returns; longer values are cut.
inline constexpr size_t kIniValueMax = 2047;

// An integer as a profile value holds it: decimal with an optional sign, or
// hexadecimal after "0x"/"0X" (three characters or more) or "$". Anything
// else, an empty text and a number outside 32 bits yield `fallback`.
int32_t ParseIniInteger(std::string_view text, int32_t fallback);
// The same, nothing for a text that is no such number.
std::optional<int32_t> ParseIniInteger(std::string_view text);

class IniFile {
 public:
  IniFile() = default;
  static IniFile Parse(std::string_view text);
  // The file's content with CR LF after every line.
  std::string Text() const;

  // The value of the first `key` in the first `section` of that name:
  // trimmed, one pair of enclosing quotes removed, cut to kIniValueMax.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;
  // The integer, or nothing when the key is missing or holds no number.
  std::optional<int32_t> ReadNumber(std::string_view section, std::string_view key) const;
  // An integer; any non-zero value is true.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
  // Whether the first section of that name holds at least one entry.
  bool SectionHasEntries(std::string_view section) const;

  // Replaces the entry in place, or appends "key=value" at the end of the
  // section, or appends the section with the entry at the end of the file.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  // Index of the first section header of that name, or none.
  std::optional<size_t> FindSection(std::string_view section) const;
  // Index of the first entry of `key` in the section starting after `header`.
  std::optional<size_t> FindKey(size_t header, std::string_view key) const;
  size_t SectionEnd(size_t header) const;

  std::vector<std::string> lines_;  // as in the file, without line ends
};

// A missing file reads as an empty one; so does one that cannot be read,
// as the profile functions treat it, and anything but a regular file (a FIFO
// would block the reader, a device might never end).
IniFile LoadIniFile(const std::string& path);

// Replaces the file with `ini` in one step: the content goes into a temporary
// file in the same folder, is flushed to disk and renamed over the old file,
// so a failure at any point leaves the old file whole. The folder is never
// created, and only a regular file is replaced. Throws IniWriteError on
// failure.
void SaveIniFile(const std::string& path, const IniFile& ini);
