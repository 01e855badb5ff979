// What the settings dialog's Save makes of the recent-address list.

#include <gtest/gtest.h>

#include "display/SettingsChoices.h"

namespace {

TEST(SettingsChoices, KeepRecentsCutsTheBoxAndFillsTheListInPlace) {
  struct Case {
    const char* what;
    TStringArray box, addresses;
    int32_t maxRecents;
    TStringArray boxAfter, addressesAfter;
  };
  const Case cases[] = {
      {"the box's entries in their places, and the empty element the box does not show",
       {"a", "b"}, {"a", "b", ""}, 5, {"a", "b"}, {"a", "b", ""}},
      {"a longer box is cut, and so is the list",
       {"a", "b", "c", "d"}, {"x", "y", "z", "w", ""}, 2, {"a", "b"}, {"a", "b", ""}},
      {"a shorter box leaves the list's other entries",
       {"a"}, {"x", "y", "z"}, 2, {"a"}, {"a", "y", ""}},
      {"a blank entry of the box keeps the list's entry in its place; others are taken untrimmed",
       {" a ", "  ", "c"}, {"x", "y", "z"}, 3, {" a ", "  ", "c"}, {" a ", "y", "c", ""}},
      {"no addresses at all", {}, {""}, 5, {}, {""}},
  };
  for (const Case& c : cases) {
    TStringArray box = c.box, addresses = c.addresses;
    KeepRecents(box, addresses, c.maxRecents);
    EXPECT_EQ(box, c.boxAfter) << c.what;
    EXPECT_EQ(addresses, c.addressesAfter) << c.what;
  }
}

TEST(SettingsChoices, RadioAddress) {
  EXPECT_EQ(ChosenRadioAddress(std::nullopt, "  host:8000/live \t", "old"), "host:8000/live");
  EXPECT_EQ(ChosenRadioAddress(std::nullopt, "   ", "old"), "old");
  EXPECT_EQ(ChosenRadioAddress(std::string("entry:80"), "typed", "old"), "entry:80");
}

}  // namespace
