#pragma once
// Gives a new recording folder the program's icon and an info tip naming the
// station and its bit rate. Failures are ignored.

#include <string>
#include <string_view>

void SetFolderIcon(const std::string& folder, std::string_view streamName, std::string_view bitrate);
