#include "TerminalText.h"

#include "text/TextUtil.h"

std::string PrintableText(std::string_view text) { return ControlsToSpaces(ToUtf8(text)); }
