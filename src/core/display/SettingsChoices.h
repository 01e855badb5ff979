#pragma once
// What the settings dialog's Save makes of its less plain controls: the timed
// recording's address, the recent-address list and the chosen language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/Settings.h"

// The address box's text, trimmed, when no entry of its list is chosen and
// the text is not blank; else the chosen entry; else `current`.
std::string ChosenRadioAddress(const std::optional<std::string>& chosenEntry, std::string_view text,
                               std::string_view current);

// The recent addresses cut to `maxRecents`: `boxItems` (the main window's
// list) keeps only its first maxRecents entries; of `addresses`, the first
// maxRecents places are kept (missing ones empty), and each entry of boxItems
// that is not blank replaces the one in its place (untrimmed). The list then
// takes the form a settings file loads as: its entries that are not blank,
// in order, and one empty element after them, so that the address box shows
// exactly the kept addresses.
void KeepRecents(TStringArray& boxItems, TStringArray& addresses, int32_t maxRecents);

// A language that can be loaded: its name is not blank and its file is in
// the language folder.
bool LanguageInstalled(std::string_view name);

// Why Save refuses the typed save folder: it is not an existing folder named
// by its whole path (Lang.FolderNotFound). None when it is taken; an empty
// one, which stands for the default folder, is.
std::optional<std::string> SaveFolderRefusal(std::string_view folder);

// Why Save refuses the timed recording's start date: the date counts (the
// scheduler is on and not daily) and no calendar has it (Lang.NoSuchDate).
std::optional<std::string> StartDateRefusal(bool useScheduler, bool daily, int32_t year, int32_t month,
                                            int32_t day);
