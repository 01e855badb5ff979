#include "config/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <system_error>

#include "sys/FileIo.h"
#include "text/TextUtil.h"

namespace {

std::string_view TrimView(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i];
    unsigned char y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

// What one line of the file is.
struct LineShape {
  enum Kind { Other, Section, Entry } kind = Other;
  std::string_view name;   // section name or key, trimmed
  std::string_view value;  // entry value, trimmed
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

LineShape Shape(std::string_view line, bool firstLine) {
  // An editor may have put a byte-order mark before the first section.
  if (firstLine && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
  std::string_view trimmed = TrimView(line);
  if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']')
    return {LineShape::Section, TrimView(trimmed.substr(1, trimmed.size() - 2)), {}};
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view key = TrimView(line.substr(0, equals));
  if (key.empty()) return {};
  return {LineShape::Entry, key, TrimView(line.substr(equals + 1))};
}

std::optional<uint32_t> ParseHex(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace

IniWriteError::IniWriteError(const std::string& path)
    : std::runtime_error("Unable to write to " + path), path_(path) {}

std::optional<int32_t> ParseIniInteger(std::string_view text) {
  std::optional<uint32_t> hex;
  if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    hex = ParseHex(text.substr(2));
  else if (text.starts_with('$'))
    hex = ParseHex(text.substr(1));
  else {
    std::optional<int64_t> decimal = ParseDecimal(text);
    if (!decimal || *decimal < std::numeric_limits<int32_t>::min() ||
        *decimal > std::numeric_limits<int32_t>::max())
      return std::nullopt;
    return static_cast<int32_t>(*decimal);
  }
  // Eight hex digits fill the 32 bits, so $FFFFFFFF is -1.
  if (!hex) return std::nullopt;
  return static_cast<int32_t>(*hex);
}

int32_t ParseIniInteger(std::string_view text, int32_t fallback) { return ParseIniInteger(text).value_or(fallback); }

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ini.lines_.emplace_back(line);
    pos = end + 1;
  }
  return ini;
}

std::string IniFile::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::optional<size_t> IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    LineShape shape = Shape(lines_[i], i == 0);
    if (shape.kind == LineShape::Section && SameName(shape.name, section)) return i;
  }
  return std::nullopt;
}

size_t IniFile::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && Shape(lines_[i], false).kind != LineShape::Section) ++i;
  return i;
}

std::optional<size_t> IniFile::FindKey(size_t header, std::string_view key) const {
  size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    LineShape shape = Shape(lines_[i], false);
    if (shape.kind == LineShape::Entry && SameName(shape.name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  std::optional<size_t> header = FindSection(section);
  if (!header) return std::nullopt;
  std::optional<size_t> line = FindKey(*header, key);
  if (!line) return std::nullopt;
  std::string_view value = Shape(lines_[*line], false).value;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  if (value.size() <= kIniValueMax) return std::string(value);
  // Count bytes, but do not leave half a UTF-8 character at the cut.
  return IsValidUtf8(value) ? CutUtf8(value, kIniValueMax) : std::string(value.substr(0, kIniValueMax));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  std::optional<std::string> value = Read(section, key);
  return value ? *value : std::string(fallback);
}

std::optional<int32_t> IniFile::ReadNumber(std::string_view section, std::string_view key) const {
  std::optional<std::string> value = Read(section, key);
  return value ? ParseIniInteger(*value) : std::nullopt;
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t fallback) const {
  return ReadNumber(section, key).value_or(fallback);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool IniFile::SectionHasEntries(std::string_view section) const {
  std::optional<size_t> header = FindSection(section);
  if (!header) return false;
  size_t end = SectionEnd(*header);
  for (size_t i = *header + 1; i < end; ++i)
    if (Shape(lines_[i], false).kind == LineShape::Entry) return true;
  return false;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::optional<size_t> header = FindSection(section);
  if (!header) {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::string(key) + "=" + std::string(value));
    return;
  }
  if (std::optional<size_t> line = FindKey(*header, key)) {
    std::string fileKey(Shape(lines_[*line], false).name);
    lines_[*line] = fileKey + "=" + std::string(value);
    return;
  }
  // After the section's last non-blank line, so that blank lines between
  // sections stay where they are.
  size_t at = SectionEnd(*header);
  while (at > *header + 1 && TrimView(lines_[at - 1]).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                std::string(key) + "=" + std::string(value));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

IniFile LoadIniFile(const std::string& path) {
  try {
    std::optional<std::string> content = ReadRegularFile(path);
    return content ? IniFile::Parse(*content) : IniFile();
  } catch (const std::system_error&) {
    return IniFile();
  }
}

namespace {

void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void SaveIniFile(const std::string& path, const IniFile& ini) {
  struct stat old {};
  bool exists = ::stat(path.c_str(), &old) == 0;
  // A folder, a FIFO or a device in the file's place, or a file the user made
  // read-only, is not replaced: the profile functions could not write to them.
  if (exists && (!S_ISREG(old.st_mode) || ::access(path.c_str(), W_OK) != 0)) throw IniWriteError(path);

  const std::string temporary = path + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) throw IniWriteError(path);
  if (exists) ::fchmod(fd, old.st_mode & 07777);
  bool written = WriteAll(fd, ini.Text()) == 0 && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw IniWriteError(path);
  }
  SyncFolderOf(path);
}
