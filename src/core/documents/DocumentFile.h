#pragma once
// What the CUE sheet, song list and playlist writers share: where a recording's
// documents go, how a document is written, and the songs' lengths.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/Clock.h"
#include "engine/StreamClient.h"

// The save folder, or the recording's own folder when the songs went there,
// with FirstFileName and `extension` (".html", ".pls", ...) after it.
std::string RecordingDocumentPath(std::string_view extension);

// Creates or replaces the file with `text`; the failure's message otherwise.
std::optional<std::string> WriteDocument(const std::string& path, std::string_view text);

// The time from StartTime to `now`, "hh:nn:ss" (hours of the day).
std::string TotalLength(TDateTime now);

// Each song's length as "hh:nn:ss": the stored Duration for all but the last,
// the time since SongStart for the last, the total length for a single song.
std::vector<std::string> SongLengths(const TSongs& songs, TDateTime now);
