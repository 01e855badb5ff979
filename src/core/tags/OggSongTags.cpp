#include "tags/OggSongTags.h"

#include "sys/LittleEndian.h"
#include "tags/OggPages.h"
#include "tags/SongTagging.h"
#include "text/TextUtil.h"

VorbisComments WithSongFields(VorbisComments comments, const OggSongFields& fields) {
  if (!fields.album.empty()) SetComment(comments, "ALBUM", fields.album);
  SetComment(comments, "COMMENT", kRippedComment);
  SetComment(comments, "TRACKNUMBER", std::to_string(fields.trackNumber));
  if (!fields.announcedTitle.empty() && CommentValue(comments, "TITLE").empty()) {
    const std::string& announced = fields.announcedTitle;
    const size_t dash = announced.find(" - ");
    if (dash == std::string::npos) {
      SetComment(comments, "TITLE", Trim(announced));
    } else {
      if (CommentValue(comments, "ARTIST").empty()) SetComment(comments, "ARTIST", Trim(announced.substr(0, dash)));
      SetComment(comments, "TITLE", Trim(announced.substr(dash + 3)));
    }
  }
  return comments;
}

std::optional<RewrittenHeaderPages> RewriteOggHeaderPages(const OggHeaderPages& headers,
                                                          const OggSongFields& fields) {
  if (headers.packets.empty() || headers.identificationPage.size() < kOggPageHeaderBytes) return std::nullopt;
  std::optional<VorbisComments> comments = ParseCommentHeader(headers.packets[0], headers.flavour);
  if (!comments) return std::nullopt;
  std::vector<std::string> packets = headers.packets;
  packets[0] = BuildCommentHeader(WithSongFields(std::move(*comments), fields), headers.flavour);

  const std::string& first = headers.identificationPage;
  const auto serial = ReadLittleEndian<uint32_t>(first, 14);
  const uint32_t sequence = OggPageSequence(first) + 1;
  // Header pages carry granule position 0.
  LaidOutPages laid = LayOutPackets(serial, sequence, packets, 0, headers.pages);
  RewrittenHeaderPages out;
  out.bytes = first + laid.bytes;
  out.sequenceShift = static_cast<int64_t>(laid.count) - static_cast<int64_t>(headers.pages);
  return out;
}
