#pragma once
// What the CUE sheet, song list and playlist writers share: where a recording's
// documents go, how a document is written, and the songs' lengths.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/RecordingRecord.h"

// The save folder, or the recording's own folder when the songs went there,
// with the first file's name and `extension` (".html", ".pls", ...) after it.
std::string RecordingDocumentPath(const RecordingRecord& record, std::string_view extension);

// Creates or replaces the file with `text`; the failure's message otherwise.
// The text goes to a temporary file beside it first, which then takes the
// document's place in one rename: a failed write leaves no empty or partial
// document, and an earlier version of it stays as it was.
std::optional<std::string> WriteDocument(const std::string& path, std::string_view text);

// The time from the start to the record's moment, "hh:nn:ss" (hours of the day).
std::string TotalLength(const RecordingRecord& record);

// Each song's length as "hh:nn:ss": its exact length when the stream gave
// one; else the stored Duration for all but the last, the time since the song
// began for the last, the total length for a single song.
std::vector<std::string> SongLengths(const RecordingRecord& record);
