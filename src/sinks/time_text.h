// SPDX-License-Identifier: GPL-3.0-or-later
// Times as the outputs of the analysis write them, with the input's date and decimals (the texts
// themselves, and the durations, are time/time_text.h's). A time is microseconds since the
// midnight that begins day 0: with a date (a dated recording) day 0 is 1970-01-01; without one, the
// first change's day, and later days are counted as "+N".
#pragma once

#include <cstdint>
#include <string>

#include "formats/input_info.h"
#include "formats/trace.h"
#include "time/time_text.h"

namespace veltrano::analysis {

// "2024-05-01", "" on day 0 of an undated input, "+1" on the day after it.
std::string DateText(std::int64_t time, const InputInfo& info);
// "10:15:30.12000" with the input's decimals; with_offset: and "+01:00" where the input states
// its UTC offset (ISO 8601). Dates and times of day are the local clock's at the time.
std::string TimeOfDayText(std::int64_t time, const InputInfo& info, bool with_offset = false);
// The date and the time of day joined by `separator` (only the time on day 0 of an undated input).
std::string TimeText(std::int64_t time, const InputInfo& info, char separator = ' ',
                     bool with_offset = false);
// Writes TimeText(time, info, 'T', true) at `out`, which has room for kMaxTimeText characters;
// gives the end.
inline constexpr std::size_t kMaxTimeText = 40;
char* WriteTimeText(char* out, std::int64_t time, const InputInfo& info);
// Seconds with the input's decimals: "0.05000".
std::string SecondsText(std::int64_t us, const InputInfo& info);
// Milliseconds as a JSON number.
inline double Milliseconds(std::int64_t us) { return static_cast<double>(us) / 1000.0; }

}  // namespace veltrano::analysis
