#pragma once
// What the CUE sheet, song list and playlist writers share: where a recording's
// documents go, how a document is written, and the songs' lengths.

#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/RecordingRecord.h"

// Creates or replaces the file with `text`; the failure's message otherwise.
// The text goes to a temporary file beside it first, which then takes the
// document's place in one rename: a failed write leaves no empty or partial
// document, and an earlier version of it stays as it was.
std::optional<std::string> WriteDocument(const std::string& path, std::string_view text);

// The documents that one recording has written, so that it replaces only
// those. A document goes to the path it is wanted at unless something is
// there that this recording did not write (the document of another
// recording that started in the same second, a link): then it goes to
// "(n) " and its name, the first number free from 1 to 1000, as song files
// do. Later writes of the same document replace that file while it is still
// the one written. Any thread.
class RecordingDocuments {
 public:
  // Writes as WriteDocument does; an empty `text` makes the empty file that
  // the CUE sheet starts as.
  std::optional<std::string> Write(const std::string& wanted, std::string_view text);
  // Where the document wanted at `wanted` went; `wanted` before it was written.
  std::string PathOf(const std::string& wanted) const;
  bool Wrote(const std::string& wanted) const;
  // Removes the documents that are still empty (the CUE file of a recording
  // that got no song), while they are the files written.
  void RemoveEmpty();

 private:
  struct Written {
    std::string path;
    dev_t device;
    ino_t inode;
  };
  bool StillWritten(const Written& written) const;

  mutable std::mutex mutex_;
  std::map<std::string, Written> written_;  // by the path wanted
};

// Where the song list or playlist is wanted: the save folder, or the
// recording's own folder when the songs went there, with the first file's
// name and `extension` (".html", ".pls", ...) after it.
std::string WantedDocumentPath(const RecordingRecord& record, std::string_view extension);
// Where it went: the same, or its numbered name when the record's documents wrote it there.
std::string RecordingDocumentPath(const RecordingRecord& record, std::string_view extension);
// Writes a document of the record's recording that is wanted at `wanted`:
// through its RecordingDocuments, or, for a record without them, as WriteDocument.
std::optional<std::string> WriteRecordingDocument(const RecordingRecord& record, const std::string& wanted,
                                                  std::string_view text);

// The time from the start to the record's moment, "hh:nn:ss" (hours of the day).
std::string TotalLength(const RecordingRecord& record);

// Each song's length as "hh:nn:ss": its exact length when the stream gave
// one; else the stored Duration for all but the last, the time since the song
// began for the last, the total length for a single song.
std::vector<std::string> SongLengths(const RecordingRecord& record);
