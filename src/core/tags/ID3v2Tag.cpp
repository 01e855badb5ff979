#include "tags/ID3v2Tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sys/FileIo.h"
#include "text/TextUtil.h"

void TID3v2::SetTitle(std::string_view value) { title_ = Trim(value); }
void TID3v2::SetArtist(std::string_view value) { artist_ = Trim(value); }
void TID3v2::SetAlbum(std::string_view value) { album_ = Trim(value); }
void TID3v2::SetYear(std::string_view value) { year_ = Trim(value); }
void TID3v2::SetGenre(std::string_view value) { genre_ = Trim(value); }
void TID3v2::SetComment(std::string_view value) { comment_ = Trim(value); }
void TID3v2::SetLink(std::string_view value) { link_ = Trim(value); }

std::string SyncsafeBytes(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 3; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(value & 0x7F);
    value >>= 7;
  }
  return bytes;
}

uint32_t DecodeSyncsafe(const unsigned char bytes[4]) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 7) | (bytes[i] & 0x7F);
  return value;
}

namespace {

constexpr uint32_t kMaxTagSize = 0x0FFFFFFF;  // what 28 bits can say
constexpr size_t kHeaderSize = 10;
constexpr uint8_t kLatin1 = 0;
constexpr uint8_t kUtf16 = 1;
constexpr size_t kCopyBufferSize = size_t{1} << 20;

std::string BigEndian32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 3; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

// A text that ISO-8859-1 can hold goes in as such; any other as UTF-16 with
// a byte-order mark, and the frame's encoding byte says which.
struct EncodedText {
  uint8_t encoding;
  std::string bytes;
};

EncodedText Encode(std::string_view utf8) {
  bool lossless = false;
  std::string latin1 = Utf8ToLatin1(utf8, &lossless);
  if (lossless) return {kLatin1, std::move(latin1)};
  return {kUtf16, Utf8ToUtf16WithBom(utf8)};
}

void AppendFrame(std::string& frames, std::string_view id, uint8_t encoding,
                 std::string_view content) {
  frames.append(id);
  frames.append(BigEndian32(static_cast<uint32_t>(content.size() + 1)));
  frames.append(2, '\0');
  frames.push_back(static_cast<char>(encoding));
  frames.append(content);
}

void AppendTextFrame(std::string& frames, std::string_view id, std::string_view value) {
  if (value.empty()) return;
  EncodedText text = Encode(value);
  AppendFrame(frames, id, text.encoding, text.bytes);
}

// Writes the tag and then the bytes of `in` from `offset` to its end. The
// tag goes into the first buffer with the audio, so that every later write
// starts at a whole multiple of the buffer size in the new file.
bool WriteTagAndAudio(std::string_view tag, int in, off_t offset, int out) {
  std::vector<char> buffer(std::max(tag.size() * 2, kCopyBufferSize));
  std::memcpy(buffer.data(), tag.data(), tag.size());
  size_t filled = tag.size();
  while (true) {
    ssize_t got = ::pread(in, buffer.data() + filled, buffer.size() - filled, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    filled += static_cast<size_t>(got);
    offset += got;
    if (got == 0 || filled == buffer.size()) {
      if (WriteAll(out, std::string_view(buffer.data(), filled)) != 0) return false;
      if (got == 0) return true;
      filled = 0;
    }
  }
}

// Where the audio begins: after an ID3v2 tag (and its footer) at the start,
// unless the tag claims more bytes than the file holds.
off_t AudioStart(const unsigned char header[kHeaderSize], off_t fileSize) {
  if (std::memcmp(header, "ID3", 3) != 0) return 0;
  off_t end = static_cast<off_t>(DecodeSyncsafe(header + 6)) + kHeaderSize;
  if (header[5] & 0x10) end += kHeaderSize;
  return end > fileSize ? 0 : end;
}

}  // namespace

std::string TID3v2::Build() const {
  std::string frames;
  AppendTextFrame(frames, "TIT2", title_);
  AppendTextFrame(frames, "TPE1", artist_);
  AppendTextFrame(frames, "TALB", album_);
  if (track_ != 0) AppendTextFrame(frames, "TRCK", std::to_string(track_));
  AppendTextFrame(frames, "TYER", year_);
  AppendTextFrame(frames, "TCON", genre_);
  if (!comment_.empty()) {
    EncodedText text = Encode(comment_);
    // Language, an empty description, the comment; in UTF-16 the empty
    // description carries its own byte-order mark and a two-byte terminator.
    std::string content = "eng";
    if (text.encoding == kUtf16)
      content.append("\xFF\xFE\0\0", 4);
    else
      content.push_back('\0');
    content.append(text.bytes);
    AppendFrame(frames, "COMM", text.encoding, content);
  }
  if (!link_.empty()) {
    // The address of a link frame is always ISO-8859-1.
    std::string content(1, '\0');
    content.append(Utf8ToLatin1(link_));
    AppendFrame(frames, "WXXX", kLatin1, content);
  }

  std::string tag = "ID3";
  tag.push_back(3);
  tag.push_back(0);
  tag.push_back(0);
  tag.append(SyncsafeBytes(static_cast<uint32_t>(frames.size())));
  tag.append(frames);
  return tag;
}

bool TID3v2::WriteToFile(const std::string& path) const {
  const std::string tag = Build();
  if (tag.size() - kHeaderSize > kMaxTagSize) return false;

  // Neither the song nor its temporary file is reached through a link.
  UniqueFd in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.Valid()) return false;
  struct stat info;
  if (fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  unsigned char header[kHeaderSize];
  if (::pread(in.Get(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
    return false;
  // The song ends up a plain file its owner can write.
  const mode_t mode = (info.st_mode & 0777) | S_IRUSR | S_IWUSR;
  if ((info.st_mode & 0777) != mode && fchmod(in.Get(), mode) != 0) return false;

  const std::string temporary = path + "~";
  UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!out.Valid()) return false;
  bool ok = fchmod(out.Get(), mode) == 0 &&
            WriteTagAndAudio(tag, in.Get(), AudioStart(header, info.st_size), out.Get());
  ok = out.Close() && ok;
  in.Close();
  // One rename puts the tagged copy in the song's place; until it succeeds the
  // untagged song stays as it was.
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}
