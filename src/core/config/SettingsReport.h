#pragma once
// Plain-text views of the configuration for the headless recorder.

#include <string>

// "Name = value" for ProgramFolder, every field of Settings in the record's
// order (milliseconds as held in memory, flags as true/false) and the
// recent addresses joined with "|"; one line each, LF line ends.
std::string SettingsReport();

// The installed languages, sorted without regard to case, one per line.
std::string LanguagesReport();
