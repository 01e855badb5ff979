#pragma once
// HTML templates built into the program, looked up by name without regard to case.

#include <span>
#include <string>
#include <string_view>

// The template's lines, each followed by CR LF; empty for an empty name.
// Throws std::runtime_error "Resource <name> not found" for an unknown name.
std::string ReadHTMLResource(std::string_view name);

// One template as the build embedded it: its upper-case name and its bytes.
struct EmbeddedHtmlResource {
  std::string_view Name;
  std::string_view Text;
};
// Every embedded template; defined by the source the build generates.
std::span<const EmbeddedHtmlResource> EmbeddedHtmlResources();
