#include "display/Schedule.h"

#include "config/Settings.h"
#include "text/TextUtil.h"

ScheduleSettings CurrentScheduleSettings() {
  const TSettings& s = Settings;
  return {s.DailyRecord,  s.StartYear,   s.StartMonth,  s.StartDay,
          s.StartHour,    s.StartMinute, s.StartSecond, s.RadioAddress.Get()};
}

bool ScheduleDue(const ScheduleSettings& schedule, const DateTimeParts& now) {
  const bool dateMatches =
      now.year == schedule.startYear && now.month == schedule.startMonth && now.day == schedule.startDay;
  if (!dateMatches && !schedule.dailyRecord) return false;
  if (now.hour != schedule.startHour || now.minute != schedule.startMinute || now.second < schedule.startSecond)
    return false;
  return !Trim(schedule.radioAddress).empty();
}
