#pragma once
// The pages of the directory window, built from the templates in the program.

#include <string>
#include <string_view>

// A template built into the program with every `placeholder` replaced by `content`.
std::string FillTemplate(std::string_view name, std::string_view placeholder, std::string_view content);

std::string DirectoryWelcomePage();
std::string DirectoryProgressPage();
std::string DirectoryTimeOutPage();
// A directory page body (or a failure text) in the program's frame.
std::string DirectoryPageFrame(std::string_view body);
