#include "TerminalText.h"

#include "text/TextUtil.h"

std::string PrintableText(std::string_view text) { return ControlsToSpaces(ToUtf8(text)); }

size_t CharacterCount(std::string_view text) { return DecodeUtf8(text).size(); }

std::string FitToWidth(std::string_view text, size_t width) {
  size_t count = CharacterCount(text);
  if (count <= width) return std::string(text);
  if (width < 3) return DropLastChars(text, count - width);
  return DropLastChars(text, count - (width - 3)) + "...";
}
