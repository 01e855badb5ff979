#pragma once
// The ID3v2.3 tag put in front of a finished song file. The file is rewritten
// through a temporary file beside it, which then replaces the song in one
// rename, so that a complete copy of the song exists at every moment.

#include <cstdint>
#include <string>
#include <string_view>

class TID3v2 {
 public:
  // Text setters trim leading and trailing spaces and control characters.
  void SetTitle(std::string_view value);
  void SetArtist(std::string_view value);
  void SetAlbum(std::string_view value);
  void SetYear(std::string_view value);
  void SetGenre(std::string_view value);
  void SetComment(std::string_view value);
  void SetLink(std::string_view value);
  void SetTrack(uint8_t value) { track_ = value; }

  const std::string& Title() const { return title_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Album() const { return album_; }
  const std::string& Year() const { return year_; }
  const std::string& Genre() const { return genre_; }
  const std::string& Comment() const { return comment_; }
  const std::string& Link() const { return link_; }
  uint8_t Track() const { return track_; }

  // The tag's bytes: the 10-byte header and the frames, without padding.
  std::string Build() const;

  // Puts the tag at the start of the file, replacing an ID3v2 tag that is
  // already there. False, with the file as it was, on any failure.
  bool WriteToFile(const std::string& path) const;

 private:
  std::string title_, artist_, album_, year_, genre_, comment_, link_;
  uint8_t track_ = 0;
};

// The four 7-bit bytes of an ID3v2 size, most significant first.
std::string SyncsafeBytes(uint32_t value);
uint32_t DecodeSyncsafe(const unsigned char bytes[4]);
