#include "config/HtmlResources.h"

#include <stdexcept>

#include "text/TextUtil.h"

std::string ReadHTMLResource(std::string_view name) {
  if (name.empty()) return std::string();
  const std::string wanted = UpperCase(name);
  for (const EmbeddedHtmlResource& resource : EmbeddedHtmlResources()) {
    if (resource.Name != wanted) continue;
    // Line ends become CR LF whatever the source file used.
    std::string text;
    text.reserve(resource.Text.size() + resource.Text.size() / 16);
    std::string_view rest = resource.Text;
    while (!rest.empty()) {
      size_t end = rest.find_first_of("\r\n");
      text.append(rest.substr(0, end));
      text.append("\r\n");
      if (end == std::string_view::npos) break;
      size_t next = end + 1;
      if (rest[end] == '\r' && next < rest.size() && rest[next] == '\n') ++next;
      rest.remove_prefix(next);
    }
    return text;
  }
  throw std::runtime_error("Resource " + std::string(name) + " not found");
}
