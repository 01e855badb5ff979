#include "config/AddressBook.h"

#include <algorithm>

#include "config/SettingsFile.h"
#include "net/HostPort.h"
#include "text/TextUtil.h"

TStringArray AddressBoxItems() {
  TStringArray items = AddressList;
  if (!items.empty()) items.pop_back();
  return items;
}

AddressBoxContent AddAddressToRecents(std::string_view address, const TStringArray& boxItems) {
  const std::string cleaned = WithoutHttpScheme(Trim(address));
  // Before the settings were ever saved MaxRecents is 0; the new address is
  // still kept then.
  const size_t slots = static_cast<size_t>(std::max<int32_t>(Settings.MaxRecents, 1));

  AddressList.resize(slots);
  AddressList[0] = cleaned;
  size_t next = 1;
  for (size_t i = 0; i + 1 < slots; ++i) {
    const std::string entry = i < boxItems.size() ? boxItems[i] : std::string();
    const std::string trimmed = Trim(entry);
    if (trimmed.empty() || trimmed == cleaned) continue;
    AddressList[next++] = entry;
  }

  SaveSettings();
  LoadSettings();
  return {AddressBoxItems(), cleaned};
}
