#pragma once
// Texts made safe for a terminal or a log (fitting them to a terminal's width:
// FitToWidth, text/TextUtil.h). Station names, titles and playlist entries
// come from the network and may carry escape sequences that would drive the
// terminal.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/TextUtil.h"

// The text as UTF-8 (an 8-bit text read as Windows-1252) with each control
// character (C0, DEL, C1) as a space, as the engine makes the texts it reads
// from servers; the texts printed here do not all come through the engine.
std::string PrintableText(std::string_view text);
