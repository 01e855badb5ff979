#pragma once
// The CUE sheet of a single-file recording, rewritten from the song list.
// Nothing is written when CUE sheets are off; the failure's message otherwise.

#include <optional>
#include <string>

#include "documents/RecordingRecord.h"

std::optional<std::string> WriteCueSheet(const RecordingRecord& record);
