// Drives the INI reader and writer and the directory page rewriter with
// arbitrary text: the first byte picks which.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "discovery/DirectoryRewriter.h"
#include "discovery/DirectoryTemplates.h"
#include "config/IniFile.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Ini(std::string_view text) {
  IniFile ini = IniFile::Parse(text);
  ini.ReadString("Main Settings", "Address List", "");
  ini.ReadInteger("Main Settings", "Max Recents", 15);
  // A value written is read back, also after the file goes through its text.
  ini.WriteString("Fuzz Section", "Fuzz Key", "value 1");
  Check(ini.Read("Fuzz Section", "Fuzz Key") == std::optional<std::string>("value 1"));
  ini.WriteInteger("Main Settings", "Text Speed", -250);
  Check(ini.ReadInteger("Main Settings", "Text Speed", 0) == -250);
  IniFile again = IniFile::Parse(ini.Text());
  Check(again.Read("Fuzz Section", "Fuzz Key") == std::optional<std::string>("value 1"));
  Check(again.ReadInteger("Main Settings", "Text Speed", 0) == -250);
}

void Directory(std::string_view text) {
  DirectoryPageRewriter rewriter;
  size_t start = 0;
  while (start <= text.size() && !rewriter.Closed()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    rewriter.Line(text.substr(start, end - start));
    start = end + 1;
  }
  const std::string& out = rewriter.Text();
  Check(out.empty() || out.ends_with("\r\n") || rewriter.Closed());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1)
    Ini(text);
  else
    Directory(text);
  return 0;
}
