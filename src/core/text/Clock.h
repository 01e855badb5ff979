#pragma once
// Time stamps are day counts whose fraction is the time of day (local time);
// durations are day counts too, measured on a monotonic clock.

#include <functional>
#include <string>

using TDateTime = double;

inline constexpr double kMillisecondsPerDay = 86400000.0;

TDateTime Now();
// The system clock, whatever a test has set.
TDateTime SystemNow();
// Tests replace the clock; an empty function restores the system clock.
void SetClockForTesting(std::function<TDateTime()> clock);

// The clock that durations are measured on (a recording's rip time, its
// songs' lengths and indexes, the scheduled length): it only moves forward,
// so a change of the wall clock (daylight saving, a clock set by hand) does
// not lengthen or shorten them. Its readings are day counts as well, but
// name no time of day: only the difference of two means something.
TDateTime MonotonicNow();
TDateTime SystemMonotonicNow();
// Tests replace it as the wall clock above.
void SetMonotonicClockForTesting(std::function<TDateTime()> clock);

// Broken-down parts of a time stamp.
struct DateTimeParts {
  int year, month, day, hour, minute, second, millisecond;
};
DateTimeParts SplitDateTime(TDateTime stamp);
TDateTime MakeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int millisecond = 0);

// "yyyy-mm-dd hh-nn-ss" and similar, for file and folder names.
std::string FormatDateTime(TDateTime stamp, char dateTimeSeparator, char timeSeparator);
// A duration's time-of-day part as "hh:nn:ss" or "hh:nn:ss,zzz" (sign ignored, hours wrap at 24).
std::string FormatDuration(TDateTime duration, bool withMilliseconds);
// A duration as all minutes (at least two digits), ":", seconds, ":" and
// frames (75 a second) for a CUE sheet; the frames are "00" unless asked for.
std::string FormatIndexTime(TDateTime duration, bool withFrames = false);
