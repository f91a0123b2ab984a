// SPDX-License-Identifier: GPL-3.0-or-later
// span.events: the alarms and pseudowire conditions of an E1 span, one a line, in the style of a
// recording (formats/trace.h), its reading and its writing.
//
//   # veltrano span events
//   # port satop:span.pcap
//   # date 2026-12-24
//   10:00:00.000000 frame-alignment-lost forward raised
//   10:00:00.500000 packets-lost backward 3
//   10:00:01.000000 pseudowire-local-failure forward cleared
//
// - An event line is "HH:MM:SS.ffffff WHAT DIRECTION STATE": WHAT an alarm (AlarmName) and
//   STATE "raised" or "cleared", or WHAT a count ("packets-lost", "packets-reordered") and STATE
//   how many since the line of that count before. DIRECTION is "forward" or "backward".
// - The header names the span's port setting and the date; a date line comes again at every day
//   crossed. Lines starting with "#" are comments.
// - A reader passes over a line it does not know (a kind of event added later, a line cut
//   short): the file is followed while it grows.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/observation.h"

namespace veltrano {

inline constexpr std::string_view kSpanEventsFile = "span.events";
inline constexpr std::string_view kSpanEventsTitle = "veltrano span events";

// The words of the lines.
inline constexpr std::string_view kRaisedWord = "raised";
inline constexpr std::string_view kClearedWord = "cleared";
// "frame-alignment-lost", "multiframe-alignment-lost", "ais", "remote-alarm",
// "remote-multiframe-alarm", "pseudowire-local-failure", "pseudowire-remote-failure",
// "packets-lost", "packets-reordered".
std::string_view AlarmName(AlarmKind which);
// "forward", "backward".
std::string_view DirectionName(Direction direction);

// "frame-alignment-lost forward raised", "packets-lost backward 3": an alarm as its line tells it
// after the time (and as the analysis' findings tell it).
std::string DescribeAlarm(const AlarmChange& alarm);

// "# veltrano span events\n# port SETTING\n# date YYYY-MM-DD\n", the setting shown as ShownText
// shows it.
std::string FormatSpanEventsHeader(std::string_view port_setting, std::chrono::year_month_day date);
// "HH:MM:SS.ffffff TEXT\n" of the alarm (the time of day of time_of_day_us, within its day).
std::string FormatSpanEventLine(std::int64_t time_of_day_us, const AlarmChange& alarm);

// Reads span.events a line at a time.
class SpanEventsReader {
 public:
  // The alarm observation of the next line (given without its '\n'; a trailing '\r' is left
  // aside), or nothing for a comment, a date line, a blank line or a line of no event known here.
  // Its time counts as a trace's: from 1970-01-01 after a date line, else from day 0.
  std::optional<Observation> Feed(std::string_view line);

 private:
  std::int64_t day_ = 0;
};

}  // namespace veltrano
