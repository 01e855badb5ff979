#pragma once
// Texts made safe for a terminal or a log, and fitted to a terminal's width.
// Station names, titles and playlist entries come from the network and may
// carry escape sequences that would drive the terminal.

#include <cstddef>
#include <string>
#include <string_view>

// The text as UTF-8 (an 8-bit text read as Windows-1252) with each control
// character (C0, DEL, C1) as a space, as the engine makes the texts it reads
// from servers; the texts printed here do not all come through the engine.
std::string PrintableText(std::string_view text);

// The characters (not bytes) of a UTF-8 text.
size_t CharacterCount(std::string_view text);

// The text cut to at most `width` characters; a cut text ends in "...".
std::string FitToWidth(std::string_view text, size_t width);
