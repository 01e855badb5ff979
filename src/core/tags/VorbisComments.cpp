#include "tags/VorbisComments.h"

#include <algorithm>
#include <cstdint>

#include "sys/LittleEndian.h"
#include "text/TextUtil.h"

namespace {

std::string_view Magic(CommentFlavour flavour) {
  return flavour == CommentFlavour::Vorbis ? std::string_view("\x03vorbis", 7) : std::string_view("OpusTags");
}

// Reads length-prefixed texts from the front of a packet.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  std::optional<uint32_t> Count() {
    if (bytes_.size() < 4) return std::nullopt;
    uint32_t value = ReadLittleEndian<uint32_t>(bytes_, 0);
    bytes_.remove_prefix(4);
    return value;
  }
  std::optional<std::string_view> Text() {
    std::optional<uint32_t> length = Count();
    if (!length || *length > bytes_.size()) return std::nullopt;
    std::string_view text = bytes_.substr(0, *length);
    bytes_.remove_prefix(*length);
    return text;
  }
  std::string_view Rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

bool HasKey(std::string_view field, std::string_view key) {
  return field.size() > key.size() && field[key.size()] == '=' &&
         LowerCase(field.substr(0, key.size())) == LowerCase(key);
}

void AppendText(std::string& packet, std::string_view text) {
  AppendLittleEndian(packet, static_cast<uint32_t>(text.size()));
  packet.append(text);
}

}  // namespace

std::optional<VorbisComments> ParseCommentHeader(std::string_view packet, CommentFlavour flavour) {
  if (!StartsWith(packet, Magic(flavour))) return std::nullopt;
  Cursor cursor(packet.substr(Magic(flavour).size()));
  VorbisComments comments;
  std::optional<std::string_view> vendor = cursor.Text();
  std::optional<uint32_t> count = cursor.Count();
  if (!vendor || !count) return std::nullopt;
  comments.vendor = *vendor;
  for (uint32_t i = 0; i < *count; ++i) {
    std::optional<std::string_view> field = cursor.Text();
    if (!field) return std::nullopt;
    comments.fields.emplace_back(*field);
  }
  std::string_view rest = cursor.Rest();
  if (flavour == CommentFlavour::Vorbis) {
    if (rest.empty() || (rest[0] & 1) == 0) return std::nullopt;  // the framing bit
  } else if (!rest.empty() && (rest[0] & 1) != 0) {
    comments.trailer = rest;  // data an editor is to keep; padding otherwise
  }
  return comments;
}

std::string BuildCommentHeader(const VorbisComments& comments, CommentFlavour flavour) {
  std::string packet(Magic(flavour));
  AppendText(packet, comments.vendor);
  AppendLittleEndian(packet, static_cast<uint32_t>(comments.fields.size()));
  for (const std::string& field : comments.fields) AppendText(packet, field);
  if (flavour == CommentFlavour::Vorbis)
    packet.push_back('\x01');
  else
    packet.append(comments.trailer);
  return packet;
}

std::string CommentValue(const VorbisComments& comments, std::string_view key) {
  for (const std::string& field : comments.fields)
    if (HasKey(field, key)) return field.substr(key.size() + 1);
  return "";
}

void SetComment(VorbisComments& comments, std::string_view key, std::string_view value) {
  std::string field = std::string(key) + "=" + std::string(value);
  auto first = std::find_if(comments.fields.begin(), comments.fields.end(),
                            [key](const std::string& f) { return HasKey(f, key); });
  if (first == comments.fields.end()) {
    comments.fields.push_back(std::move(field));
    return;
  }
  *first = std::move(field);
  comments.fields.erase(std::remove_if(std::next(first), comments.fields.end(),
                                       [key](const std::string& f) { return HasKey(f, key); }),
                        comments.fields.end());
}
