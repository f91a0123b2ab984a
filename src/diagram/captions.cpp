// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagram/captions.h"

#include <algorithm>

#include "time/time_text.h"

namespace veltrano::diagram {
namespace {

// The midnight that begins the day of a time (times before the picture's midnight included).
Micros MidnightOf(Micros time) {
  // In C++ the remainder takes the sign of the dividend, so the day is added and the modulo taken
  // again. Time -1 then gives the midnight one day before 0; a plain remainder would give 0, a
  // midnight after the time.
  const Micros within = ((time % kMicrosecondsPerDay) + kMicrosecondsPerDay) % kMicrosecondsPerDay;
  return time - within;
}

}  // namespace

std::chrono::year_month_day DayOf(const std::chrono::year_month_day& date, Micros time) {
  if (!date.ok()) return date;
  // MidnightOf makes the division exact, so time -1 counts as day -1, where dividing the time
  // itself would truncate to day 0.
  return std::chrono::year_month_day{std::chrono::sys_days(date) +
                                     std::chrono::days{MidnightOf(time) / kMicrosecondsPerDay}};
}

std::string TitleLine(const Picture& picture) {
  const PictureTitle& title = picture.title;
  std::string line = title.system;
  auto add = [&line](const std::string& part) {
    if (part.empty()) return;
    if (!line.empty()) line += "   ·   ";
    line += part;
  };
  if (title.call) {
    add("call " + std::to_string(*title.call));
  } else if (picture.calls.size() > 1) {
    add(std::to_string(picture.calls.size()) + " calls");
  }
  // A start past 24 hours is cut to its time of day here, while DayOf carries the whole days into
  // the date.
  const std::string time = TimeOfDayText(title.start - MidnightOf(title.start), 3);
  add(title.date.ok() ? DateText(DayOf(title.date, title.start)) + " " + time : time);
  if (!title.digits.empty()) add("digits " + title.digits);
  return line;
}

std::string RoundedTimeText(Micros time, int decimals) {
  Micros unit = kMicrosecondsPerMinute;
  if (decimals >= 0) {
    unit = kMicrosecondsPerSecond;
    for (int i = 0; i < decimals && unit > 1; ++i) unit /= 10;
  }
  // Adding half a unit and then flooring rounds halves up: with a unit of 1000, 1499500 becomes
  // 1500000. The repeated modulo keeps the floor for negative times.
  const Micros shifted = time + unit / 2;
  const Micros rounded = shifted - ((shifted % unit) + unit) % unit;
  // Rounding can reach the next midnight, so the day is taken off again: 23:59:59.9996 at three
  // decimals is written as midnight, not as hour 24.
  return TimeOfDayText(rounded - MidnightOf(rounded), decimals);
}

std::vector<AxisCaption> PhaseBoundaries(const Picture& picture) {
  std::vector<AxisCaption> boundaries;
  for (const PhaseSpan& phase : picture.phases) {
    const auto known = PhaseOfName(phase.name);
    if (!known || phase.start <= picture.from || phase.start > picture.to) continue;
    if (std::find(kLabelledPhases.begin(), kLabelledPhases.end(), *known) ==
        kLabelledPhases.end()) {
      continue;
    }
    boundaries.push_back({phase.start, RoundedTimeText(phase.start, kBoundaryDecimals)});
  }
  return boundaries;
}

std::vector<AxisCaption> AxisDates(const Picture& picture) {
  std::vector<AxisCaption> dates;
  if (!picture.title.date.ok() || MidnightOf(picture.from) == MidnightOf(picture.to)) return dates;
  dates.push_back({picture.from, DateText(DayOf(picture.title.date, picture.from))});
  // A picture that ends exactly at a midnight still gets that day's date, at its right end.
  for (Micros midnight = MidnightOf(picture.from) + kMicrosecondsPerDay; midnight <= picture.to;
       midnight += kMicrosecondsPerDay) {
    dates.push_back({midnight, DateText(DayOf(picture.title.date, midnight))});
  }
  return dates;
}

}  // namespace veltrano::diagram
