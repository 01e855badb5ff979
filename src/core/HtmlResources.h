#pragma once
// HTML templates built into the program, looked up by name without regard to case.

#include <string>
#include <string_view>

std::string ReadHTMLResource(std::string_view name);
