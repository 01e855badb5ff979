#include "text/TextUtil.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

namespace {

// Replaces every `from` found in `searched`, which is `text` or a copy of the
// same length in other letter case.
std::string ReplaceFound(std::string_view text, std::string_view searched, std::string_view from,
                         std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t hit = searched.find(from, pos);
    if (hit == std::string_view::npos) break;
    result.append(text.substr(pos, hit - pos));
    result.append(to);
    pos = hit + from.size();
  }
  result.append(text.substr(pos));
  return result;
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  return ReplaceFound(text, text, from, to);
}

std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view from, std::string_view to) {
  return ReplaceFound(text, LowerCase(text), LowerCase(from), to);
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool EndsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }
bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::vector<std::string> Explode(std::string_view separator, std::string_view text) {
  std::vector<std::string> result;
  if (separator.empty()) {
    result.emplace_back(text);
    return result;
  }
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(separator, pos);
    if (hit == std::string_view::npos) {
      result.emplace_back(text.substr(pos));
      return result;
    }
    result.emplace_back(text.substr(pos, hit - pos));
    pos = hit + separator.size();
  }
}

std::optional<int64_t> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

namespace {

// Length of the UTF-8 sequence that starts at text[pos], or 0 when it is not valid.
size_t SequenceLength(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  size_t length;
  uint32_t min;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Windows-1252 0x80..0x9F; the five undefined bytes map to the C1 controls.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t length = SequenceLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      out.push_back(c);
    else if (byte < 0xA0)
      AppendUtf8(out, kWindows1252High[byte - 0x80]);
    else
      AppendUtf8(out, byte);
  }
  return out;
}

std::string DecodeXmlEntities(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(pos, amp - pos));
    const size_t semicolon = text.find_first_of("&;", amp + 1);
    if (semicolon == std::string_view::npos || text[semicolon] == '&') {
      // No reference: the "&" is a character of the text.
      pos = std::min(semicolon, text.size());
      out.append(text.substr(amp, pos - amp));
      continue;
    }
    const std::string_view name = text.substr(amp + 1, semicolon - amp - 1);
    bool decoded = false;
    for (const auto& [entity, character] : kNamed) {
      if (name != entity) continue;
      out.push_back(character);
      decoded = true;
    }
    if (!decoded && name.size() >= 2 && name.front() == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      uint32_t code = 0;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() && code > 0 &&
          code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
        AppendUtf8(out, code);
        decoded = true;
      }
    }
    // An unknown or malformed reference stays as it was written.
    if (!decoded) out.append(text.substr(amp, semicolon - amp + 1));
    pos = semicolon + 1;
  }
  out.append(text.substr(pos));
  return out;
}

std::string ToUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  return Windows1252ToUtf8(text);
}

std::string ControlsToSpaces(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) {
      out.push_back(' ');
    } else if (byte == 0xC2 && i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xE0) == 0x80) {
      out.push_back(' ');  // U+0080 to U+009F: C2 80 to C2 9F
      ++i;
    } else {
      out.push_back(utf8[i]);
    }
  }
  return out;
}

std::string CutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  size_t end = maxBytes;
  // Step back over continuation bytes so that no character is split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string DropLastChars(std::string_view text, size_t count) {
  size_t end = text.size();
  while (count > 0 && end > 0) {
    --end;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    --count;
  }
  return std::string(text.substr(0, end));
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t length = SequenceLength(text, pos);
    if (length == 0) {
      out.push_back(0xFFFD);
      ++pos;
      continue;
    }
    auto lead = static_cast<unsigned char>(text[pos]);
    char32_t code = length == 1 ? lead : (lead & (0x7F >> length));
    for (size_t i = 1; i < length; ++i)
      code = (code << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    out.push_back(code);
    pos += length;
  }
  return out;
}

std::string Utf8ToLatin1(std::string_view text, bool* lossless) {
  std::string out;
  bool all = true;
  for (char32_t code : DecodeUtf8(text)) {
    if (code <= 0xFF) {
      out.push_back(static_cast<char>(code));
    } else {
      out.push_back('?');
      all = false;
    }
  }
  if (lossless) *lossless = all;
  return out;
}

std::string Utf8ToUtf16WithBom(std::string_view text) {
  std::string out = "\xFF\xFE";
  auto unit = [&](char16_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (char32_t code : DecodeUtf8(text)) {
    if (code >= 0x10000) {
      code -= 0x10000;
      unit(static_cast<char16_t>(0xD800 | (code >> 10)));
      unit(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
    } else {
      unit(static_cast<char16_t>(code));
    }
  }
  return out;
}

size_t CharacterCount(std::string_view text) { return DecodeUtf8(text).size(); }

std::string FitToWidth(std::string_view text, size_t width) {
  size_t count = CharacterCount(text);
  if (count <= width) return std::string(text);
  if (width < 3) return DropLastChars(text, count - width);
  return DropLastChars(text, count - (width - 3)) + "...";
}
