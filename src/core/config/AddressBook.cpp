#include "config/AddressBook.h"

#include <algorithm>
#include <exception>

#include "config/SettingsFile.h"
#include "frontend/FrontEndRequests.h"
#include "net/HostPort.h"
#include "sys/FileIo.h"
#include "text/TextUtil.h"

TStringArray AddressBoxItems() {
  TStringArray items = AddressList;
  if (!items.empty()) items.pop_back();
  return items;
}

namespace {

std::string Cleaned(std::string_view address) { return WithoutHttpScheme(Trim(address)); }

bool Holds(const TStringArray& list, const std::string& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

}  // namespace

TStringArray MergeRecents(const TStringArray& saved, const TStringArray& shown) {
  TStringArray merged;
  auto take = [&merged](const std::string& entry) {
    if (!Holds(merged, entry)) merged.push_back(entry);
  };
  size_t i = 0, j = 0;
  while (i < saved.size() && j < shown.size()) {
    if (Holds(merged, saved[i])) {
      ++i;
    } else if (Holds(merged, shown[j])) {
      ++j;
    } else if (saved[i] == shown[j]) {
      take(saved[i++]);
      ++j;
    } else if (!Holds(shown, saved[i])) {
      take(saved[i++]);
    } else if (!Holds(saved, shown[j])) {
      take(shown[j++]);
    } else {
      // Both lists hold both entries, in another order: the file's stands.
      take(saved[i++]);
    }
  }
  for (; i < saved.size(); ++i) take(saved[i]);
  for (; j < shown.size(); ++j) take(shown[j]);
  return merged;
}

AddressBoxContent AddAddressToRecents(std::string_view address, const TStringArray& boxItems) {
  const std::string cleaned = Cleaned(address);
  // Another program of this folder may have added addresses since this one
  // read the file: the file is read again, in turns with the others, so
  // that neither loses what the other added.
  const FolderLock lock(ProgramFolder.Get() + "/System");
  const std::optional<TStringArray> saved = SavedAddressList();
  const TStringArray candidates = saved ? MergeRecents(*saved, boxItems) : boxItems;
  // Before the settings were ever saved MaxRecents is 0; the new address is
  // still kept then.
  const size_t slots = static_cast<size_t>(std::max<int32_t>(Settings.MaxRecents, 1));

  AddressList.resize(slots);
  AddressList[0] = cleaned;
  size_t next = 1;
  for (size_t i = 0; i + 1 < slots; ++i) {
    const std::string entry = i < candidates.size() ? candidates[i] : std::string();
    const std::string trimmed = Trim(entry);
    if (trimmed.empty() || trimmed == cleaned) continue;
    AddressList[next++] = entry;
  }
  // In the form that saving and loading leave (the addresses that are not
  // blank, then one empty element), so that the box's list is right even
  // when the file cannot be written.
  std::erase_if(AddressList, [](const std::string& entry) { return Trim(entry).empty(); });
  AddressList.emplace_back();

  SaveSettings();
  LoadSettings();
  return {AddressBoxItems(), cleaned};
}

void AddAddress(std::string_view address) {
  FrontEndRequests& requests = TheFrontEndRequests();
  if (!requests.KeepsRecentAddresses()) {
    requests.RefillAddressBox({}, Cleaned(address));
    return;
  }
  AddressBoxContent content;
  std::string failure;
  try {
    // The box lists the recent list as it stands.
    content = AddAddressToRecents(address, AddressBoxItems());
  } catch (const std::exception& error) {
    // The settings file could not be written (IniWriteError): the list in
    // memory has the address all the same, and the start goes on with it.
    failure = error.what();
    content = {AddressBoxItems(), Cleaned(address)};
  }
  requests.RefillAddressBox(content.items, content.text);
  if (!failure.empty()) requests.ShowMessageBox(failure);
}
