#pragma once
// The song list of the recording just ended, as HTML or plain text. Nothing
// when it was written; otherwise the failure's message.

#include <optional>
#include <string>

#include "documents/RecordingRecord.h"

std::optional<std::string> CreateHTMLSongList(const RecordingRecord& record);
std::optional<std::string> CreateTextSongList(const RecordingRecord& record);
