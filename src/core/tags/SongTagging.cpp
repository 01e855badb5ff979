#include "tags/SongTagging.h"

#include <cstdio>
#include <system_error>

#include "config/Version.h"
#include "tags/ID3v1Tag.h"
#include "tags/ID3v2Tag.h"
#include "text/Clock.h"
#include "text/FileNames.h"
#include "text/TextUtil.h"

namespace {

struct ArtistAndSong {
  std::string artist;
  std::string song;
};

// The song file's name carries the cleaned title: artist before its first
// " - ", song after it.
ArtistAndSong SplitFileName(const std::string& fileName, const std::string& extension) {
  std::string base = ReplaceAll(fileName, std::string(kSongFileSuffix) + extension, "");
  size_t dash = base.find(" - ");
  if (dash == std::string::npos) return {"", Trim(base)};
  return {Trim(base.substr(0, dash)), Trim(base.substr(dash + 3))};
}

std::string CurrentYear() {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", SplitDateTime(Now()).year);
  return year;
}

}  // namespace

std::optional<std::string> TagFinishedFile(const FinishedSong& finished) {
  const ArtistAndSong names = SplitFileName(finished.fileName, finished.extension);
  const std::string year = CurrentYear();

  TID3v1Tag v1 = EmptyID3v1Tag();
  SetID3v1Field(v1.Title, 29, names.song);
  SetID3v1Field(v1.Artist, 29, names.artist);
  SetID3v1Field(v1.Album, 30, finished.streamName);
  SetID3v1Field(v1.Year, 4, year);
  SetID3v1Field(v1.Comment, 28, kRippedComment);
  v1.Genre = GenreNumber(finished.genre);
  if (int error = WriteID3v1Tag(finished.path, v1))
    return "Cannot write the ID3v1 tag to \"" + finished.path + "\". " + std::generic_category().message(error);

  TID3v2 v2;
  v2.SetTitle(names.song);
  v2.SetArtist(names.artist);
  v2.SetAlbum(finished.streamName);
  v2.SetYear(year);
  v2.SetComment(kRippedComment);
  v2.SetTrack(static_cast<uint8_t>(finished.trackNumber & 0xFF));
  v2.SetLink(kHomePage);
  v2.SetGenre(finished.genre);
  // A song without its ID3v2 tag still has its ID3v1 tag; the recording goes on.
  v2.WriteToFile(finished.path);
  return std::nullopt;
}
