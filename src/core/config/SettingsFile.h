#pragma once
// The settings file, ProgramFolder + "/System/settings.ini": every stored
// field of Settings and the recent addresses.

#include <optional>
#include <string>

#include "config/Settings.h"

// Where the settings file of ProgramFolder is.
std::string SettingsFilePath();

// The recent addresses as the settings file holds them now (another program
// of the same folder may have written them), without the blank entries;
// nothing when the file, or its list, is not there or cannot be read.
std::optional<TStringArray> SavedAddressList();

// Reads every key (a missing file or key gives that key's default; so does
// a file that is no regular file), splits the address list and applies the
// CUE rule. Minutes and seconds become milliseconds, held within int32: a
// longer time reads as the longest that int32 holds (2147483647 ms), so that
// it saves as 35791 minutes or 2147483 seconds. Main thread only.
void LoadSettings();

// Writes every stored field and the address list into the file, keeping the
// file's other lines, and replaces the file in one step. Throws IniWriteError
// ("Unable to write to " + path) when it cannot; the old file then stays as
// it was. Main thread only.
void SaveSettings();
