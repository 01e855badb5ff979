#pragma once
// Byte-string helpers shared by the engine, the file formats and the front ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Removes leading and trailing spaces and control characters (bytes up to 0x20).
std::string Trim(std::string_view text);
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// The same with `from` matched without regard to the case of ASCII letters.
std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view from, std::string_view to);
std::string LowerCase(std::string_view text);  // ASCII letters only
std::string UpperCase(std::string_view text);  // ASCII letters only
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
bool Contains(std::string_view text, std::string_view part);

// The text with "&", "<", ">" and the double quote written as HTML entities.
std::string HtmlEscape(std::string_view text);

// Splits Text at every Separator; a text ending with the separator yields a
// final empty element, an empty text one empty element.
std::vector<std::string> Explode(std::string_view separator, std::string_view text);

// A decimal integer with an optional sign, the whole text; nothing otherwise.
std::optional<int64_t> ParseDecimal(std::string_view text);

// UTF-8 handling. Texts from stations arrive as UTF-8 or as an 8-bit code page
// without saying which: valid UTF-8 is kept, anything else is read as Windows-1252.
bool IsValidUtf8(std::string_view text);
std::string Windows1252ToUtf8(std::string_view text);
std::string ToUtf8(std::string_view text);
// The five predefined XML entities and numeric character references
// ("&#38;", "&#x26;") as the characters they stand for, in UTF-8; any other
// "&...;" stays as written.
std::string DecodeXmlEntities(std::string_view text);
// Each control character of a UTF-8 text as one space: the bytes below 0x20,
// 0x7F, and the C1 controls U+0080 to U+009F. Texts from servers pass through
// it, so that none of them can break a line of a document or drive a terminal.
std::string ControlsToSpaces(std::string_view utf8);
// The first bytes of text, at most maxBytes, never splitting a UTF-8 character.
std::string CutUtf8(std::string_view text, size_t maxBytes);
// Drops the last `count` characters (UTF-8 aware).
std::string DropLastChars(std::string_view text, size_t count);
// The characters (not bytes) of a UTF-8 text.
size_t CharacterCount(std::string_view text);
// The text cut to at most `width` characters; a cut text ends in "...".
std::string FitToWidth(std::string_view text, size_t width);

// Code points of a UTF-8 text; invalid bytes come out as U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
// ISO-8859-1 bytes of a UTF-8 text; `lossless` tells whether every character fit
// (a character that does not becomes "?").
std::string Utf8ToLatin1(std::string_view text, bool* lossless = nullptr);
// UTF-16 little endian with a byte-order mark.
std::string Utf8ToUtf16WithBom(std::string_view text);
