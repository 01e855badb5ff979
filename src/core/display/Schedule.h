#pragma once
// The scheduler's start test: whether the clock has reached the timed
// recording's start.

#include <cstdint>
#include <string>

#include "text/Clock.h"

struct ScheduleSettings {
  bool dailyRecord = false;
  int32_t startYear = 0, startMonth = 0, startDay = 0;
  int32_t startHour = 0, startMinute = 0, startSecond = 0;
  std::string radioAddress;
};

// The scheduler's fields of Settings now.
ScheduleSettings CurrentScheduleSettings();

// The date matches (or the schedule is daily), the hour and minute equal the
// start's and the second is at least the start's, and there is an address.
bool ScheduleDue(const ScheduleSettings& schedule, const DateTimeParts& now);
