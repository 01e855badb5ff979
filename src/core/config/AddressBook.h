#pragma once
// The list of recently recorded stream addresses behind the address box.

#include <string>
#include <string_view>

#include "config/Settings.h"

// The address the list holds when the settings file has none.
inline constexpr const char* kDefaultStreamAddress = "localhost:80";

// The entries the address box lists: AddressList without its last element,
// which as loaded is the empty one after the final "|".
TStringArray AddressBoxItems();

struct AddressBoxContent {
  TStringArray items;  // the box's new list
  std::string text;    // the box's new text
};

// The recent list that the settings file holds now (`saved`, perhaps written
// by another program of the same folder) and the one a program shows
// (`shown`) as one list, each entry once, in the order of both as far as
// they agree (the file's where they do not): entries that only one of them
// has keep their place before the next entry that both have.
TStringArray MergeRecents(const TStringArray& saved, const TStringArray& shown);

// Puts `address` (trimmed, "http://" removed in any letter case) at the head of the recent list,
// followed by the entries of the box's list `boxItems` merged with the
// settings file's list as it is now (MergeRecents) other than it, at most
// Settings.MaxRecents in all; then saves and reloads the settings file. The
// reading, the saving and the reloading hold the lock of the System/ folder,
// so that two programs that add addresses take turns. Throws IniWriteError
// when the settings file cannot be written. Main thread only.
AddressBoxContent AddAddressToRecents(std::string_view address, const TStringArray& boxItems);

// A stream address is recorded (by the start action, a redirect or a
// playlist's resolution): it goes to the head of the recent list as the
// address box shows it, and the front end refills its box. A front end that
// keeps no list gets the address alone. A settings file that cannot be
// written shows its message in a message box, and the caller goes on. Main
// thread only.
void AddAddress(std::string_view address);
