#pragma once
// The 128-byte ID3v1 tag at the end of a song file, and the genre list that
// turns a station's genre text into the tag's genre number.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct TID3v1Tag {
  char Header[3];
  char Title[30];
  char Artist[30];
  char Album[30];
  char Year[4];
  char Comment[30];
  uint8_t Genre;
};
static_assert(sizeof(TID3v1Tag) == 128, "the tag is written as its 128 bytes");

inline constexpr size_t kGenreCount = 148;
extern const std::array<std::string_view, kGenreCount> GenreList;

// Puts the tag at the end of the file, over an ID3v1 tag already there. A
// missing file and a file of at most 128 bytes are left alone. 0, or the
// errno of the failure.
int WriteID3v1Tag(const std::string& path, const TID3v1Tag& tag);

// The first genre whose name equals the text or, followed by a space, begins
// it; 0 when none does. Letter case counts.
uint8_t GenreNumber(std::string_view genre);

// A tag with every field zero except the "TAG" marker.
TID3v1Tag EmptyID3v1Tag();
// Copies the UTF-8 text into a tag field as ISO-8859-1 ("?" for a character
// that has none), at most maxBytes bytes; the field's other bytes stay as they are.
void SetID3v1Field(char* field, size_t maxBytes, std::string_view utf8);
