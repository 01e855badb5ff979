#pragma once
// The tags of an Ogg Vorbis or Opus song: the comment header that follows
// the identification header, a vendor text and "KEY=value" fields. Vorbis
// writes it as "\x03vorbis" ... with a framing bit at the end, Opus as
// "OpusTags" ... with, maybe, binary data of its own after the fields.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class CommentFlavour { Vorbis, Opus };

struct VorbisComments {
  std::string vendor;
  std::vector<std::string> fields;  // "KEY=value", in their order
  // Opus only: the data after the fields, kept when its first byte says so.
  std::string trailer;
};

// Nothing when `packet` is not a comment header of that flavour, or when a
// length in it runs past its end. Nothing is reserved from the counts in
// the packet: a hostile count costs no more than the bytes that carry it.
std::optional<VorbisComments> ParseCommentHeader(std::string_view packet, CommentFlavour flavour);
std::string BuildCommentHeader(const VorbisComments& comments, CommentFlavour flavour);

// The value of the first field named `key` (letter case aside); empty when none is.
std::string CommentValue(const VorbisComments& comments, std::string_view key);
// Replaces every field named `key` by one "KEY=value", put where the first
// of them stood or else at the end.
void SetComment(VorbisComments& comments, std::string_view key, std::string_view value);
