#include "display/SettingsChoices.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "config/Lang.h"
#include "config/LanguageFile.h"
#include "text/Clock.h"
#include "text/TextUtil.h"

std::string ChosenRadioAddress(const std::optional<std::string>& chosenEntry, std::string_view text,
                               std::string_view current) {
  if (!chosenEntry && !Trim(text).empty()) return Trim(text);
  if (chosenEntry) return *chosenEntry;
  return std::string(current);
}

void KeepRecents(TStringArray& boxItems, TStringArray& addresses, int32_t maxRecents) {
  const size_t slots = static_cast<size_t>(std::max<int32_t>(maxRecents, 0));
  if (boxItems.size() > slots) boxItems.resize(slots);
  addresses.resize(slots);
  for (size_t i = 0; i < boxItems.size(); ++i) {
    if (!Trim(boxItems[i]).empty()) addresses[i] = boxItems[i];
  }
  std::erase_if(addresses, [](const std::string& address) { return Trim(address).empty(); });
  addresses.emplace_back();
}

bool LanguageInstalled(std::string_view name) {
  if (Trim(name).empty()) return false;
  std::error_code error;
  return std::filesystem::exists(LanguageFolder() + "/" + std::string(name) + ".lng", error);
}

std::optional<std::string> SaveFolderRefusal(std::string_view folder) {
  if (folder.empty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path path(folder);
  if (path.is_absolute() && std::filesystem::is_directory(path, error)) return std::nullopt;
  return ReplaceAll(Lang.FolderNotFound.Get(), "{folder}", folder);
}

std::optional<std::string> StartDateRefusal(bool useScheduler, bool daily, int32_t year, int32_t month,
                                            int32_t day) {
  if (!useScheduler || daily || DateExists(year, month, day)) return std::nullopt;
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
  return ReplaceAll(Lang.NoSuchDate.Get(), "{date}", date);
}
