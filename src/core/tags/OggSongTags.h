#pragma once
// Tags an Ogg Vorbis or Opus song file: its chain's own comment header is
// its tag, and the recording adds its fields to it (album = the station, the
// comment naming the program, the track number). The header pages are laid
// out again, CRCs and all, in as many pages as before where they fit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tags/VorbisComments.h"

struct OggSongFields {
  std::string album;  // the station; left out when empty
  int32_t trackNumber = 0;
  // The song's title as the station announced it outside the stream, used
  // when the comments carry no title of their own: artist before its first
  // " - ", title after it.
  std::string announcedTitle;
};

// The comments with the recording's fields set.
VorbisComments WithSongFields(VorbisComments comments, const OggSongFields& fields);

struct OggHeaderPages {
  // The stream's beginning-of-stream page, as it came.
  std::string identificationPage;
  // The header packets after the identification header: comments[, setup].
  std::vector<std::string> packets;
  CommentFlavour flavour = CommentFlavour::Vorbis;
  // How many pages held those packets.
  uint32_t pages = 0;
};

struct RewrittenHeaderPages {
  std::string bytes;  // the identification page and the new header pages
  // How much the stream's later page numbers must change: not 0 only when
  // the new comments need more pages than the old ones had, or fewer.
  int64_t sequenceShift = 0;
};

// Nothing when the comment packet cannot be read.
std::optional<RewrittenHeaderPages> RewriteOggHeaderPages(const OggHeaderPages& headers, const OggSongFields& fields);
