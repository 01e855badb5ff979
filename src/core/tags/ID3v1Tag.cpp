#include "tags/ID3v1Tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sys/FileIo.h"
#include "text/TextUtil.h"

// The ID3v1 genres with the Winamp extensions. Entry 128 is written with a
// space; entry 133 carries the name today's tag readers show for it.
const std::array<std::string_view, kGenreCount> GenreList = {
    "Blues",            "Classic Rock",     "Country",           "Dance",
    "Disco",            "Funk",             "Grunge",            "Hip-Hop",
    "Jazz",             "Metal",            "New Age",           "Oldies",
    "Other",            "Pop",              "R&B",               "Rap",
    "Reggae",           "Rock",             "Techno",            "Industrial",
    "Alternative",      "Ska",              "Death Metal",       "Pranks",
    "Soundtrack",       "Euro-Techno",      "Ambient",           "Trip-Hop",
    "Vocal",            "Jazz+Funk",        "Fusion",            "Trance",
    "Classical",        "Instrumental",     "Acid",              "House",
    "Game",             "Sound Clip",       "Gospel",            "Noise",
    "AlternRock",       "Bass",             "Soul",              "Punk",
    "Space",            "Meditative",       "Instrumental Pop",  "Instrumental Rock",
    "Ethnic",           "Gothic",           "Darkwave",          "Techno-Industrial",
    "Electronic",       "Pop-Folk",         "Eurodance",         "Dream",
    "Southern Rock",    "Comedy",           "Cult",              "Gangsta",
    "Top 40",           "Christian Rap",    "Pop/Funk",          "Jungle",
    "Native American",  "Cabaret",          "New Wave",          "Psychadelic",
    "Rave",             "Showtunes",        "Trailer",           "Lo-Fi",
    "Tribal",           "Acid Punk",        "Acid Jazz",         "Polka",
    "Retro",            "Musical",          "Rock & Roll",       "Hard Rock",
    "Folk",             "Folk-Rock",        "National Folk",     "Swing",
    "Fast Fusion",      "Bebob",            "Latin",             "Revival",
    "Celtic",           "Bluegrass",        "Avantgarde",        "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock",    "Slow Rock",
    "Big Band",         "Chorus",           "Easy Listening",    "Acoustic",
    "Humour",           "Speech",           "Chanson",           "Opera",
    "Chamber Music",    "Sonata",           "Symphony",          "Booty Bass",
    "Primus",           "Porn Groove",      "Satire",            "Slow Jam",
    "Club",             "Tango",            "Samba",             "Folklore",
    "Ballad",           "Power Ballad",     "Rhythmic Soul",     "Freestyle",
    "Duet",             "Punk Rock",        "Drum Solo",         "A capella",
    "Euro-House",       "Dance Hall",       "Goa",               "Drum & Bass",
    "Club House",       "Hardcore",         "Terror",            "Indie",
    "BritPop",          "Afro-Punk",        "Polsk Punk",        "Beat",
    "Christian Gangsta Rap", "Heavy Metal", "Black Metal",       "Crossover",
    "Contemporary Christian", "Christian Rock", "Merengue",      "Salsa",
    "Thrash Metal",     "Anime",            "JPop",              "Synthpop",
};

uint8_t GenreNumber(std::string_view genre) {
  for (size_t i = 0; i < GenreList.size(); ++i) {
    std::string_view name = GenreList[i];
    if (genre == name) return static_cast<uint8_t>(i);
    if (genre.size() > name.size() && genre.starts_with(name) && genre[name.size()] == ' ')
      return static_cast<uint8_t>(i);
  }
  return 0;
}

TID3v1Tag EmptyID3v1Tag() {
  TID3v1Tag tag;
  std::memset(&tag, 0, sizeof tag);
  std::memcpy(tag.Header, "TAG", 3);
  return tag;
}

void SetID3v1Field(char* field, size_t maxBytes, std::string_view utf8) {
  std::string latin1 = Utf8ToLatin1(utf8);
  std::memcpy(field, latin1.data(), std::min(latin1.size(), maxBytes));
}

namespace {

// 0, or the errno of the failure (EIO when the file ends early).
int ReadAllAt(int fd, char* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t got = pread(fd, data, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;
    data += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return 0;
}

}  // namespace

int WriteID3v1Tag(const std::string& path, const TID3v1Tag& tag) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 && errno == ENOENT) return 0;

  UniqueFd fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return errno;
  if (fstat(fd.Get(), &info) != 0) return errno;
  constexpr off_t kTagSize = sizeof(TID3v1Tag);
  if (info.st_size > kTagSize) {
    char last[kTagSize];
    off_t at = info.st_size - kTagSize;
    if (int error = ReadAllAt(fd.Get(), last, sizeof last, at)) return error;
    if (std::memcmp(last, "TAG", 3) != 0) at = info.st_size;
    if (lseek(fd.Get(), at, SEEK_SET) < 0) return errno;
    if (int error = WriteAll(fd.Get(), std::string_view(reinterpret_cast<const char*>(&tag), sizeof tag)))
      return error;
  }
  if (!fd.Close()) return errno;
  return 0;
}
