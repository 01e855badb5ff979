#pragma once
// HTTP Live Streaming: a playlist of short segments instead of one stream,
// which the recorder cannot record. Told by the address's ending or by the
// answer's content type.

#include <string_view>

// A path (or a whole address) whose last segment ends in ".m3u8", letter
// case aside; a query or fragment after it does not count.
bool IsHlsAddress(std::string_view address);
// The media types of an HLS playlist, parameters and letter case aside.
bool IsHlsContentType(std::string_view contentType);
