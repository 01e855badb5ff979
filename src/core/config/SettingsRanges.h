#pragma once
// The values that the settings dialog's number boxes and slider offer. A
// value read from the settings file is held to them as well, so that a file
// edited by hand cannot ask for a list of two billion recent addresses or a
// scroller that never waits.

#include <algorithm>
#include <cstdint>

struct SettingRange {
  int32_t minimum;
  int32_t maximum;
  constexpr int32_t Clamp(int32_t value) const { return std::clamp(value, minimum, maximum); }
};

inline constexpr SettingRange kMaxRecentsRange{5, 50};
inline constexpr SettingRange kBrowserRefreshMinutesRange{0, 50};
inline constexpr SettingRange kTextSpeedRange{50, 500};  // milliseconds
inline constexpr SettingRange kScrollerWaitSecondsRange{1, 10};
inline constexpr SettingRange kStartYearRange{2008, 2100};
inline constexpr SettingRange kMonthRange{1, 12};
inline constexpr SettingRange kDayRange{1, 31};
inline constexpr SettingRange kStartHourRange{1, 23};  // the dialog has never offered hour 0
inline constexpr SettingRange kLengthHourRange{0, 23};
inline constexpr SettingRange kMinuteRange{0, 59};
inline constexpr SettingRange kSecondRange{0, 59};
inline constexpr SettingRange kTrayIconIndexRange{0, 3};  // the four tray icons
