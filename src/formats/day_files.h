// SPDX-License-Identifier: GPL-3.0-or-later
// The files of a recording made a day at a time (veltrano-record --daily): one file for each
// local day, YYYY-MM-DD.trace in the output folder, begun at the first event of its day.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltrano {

inline constexpr std::string_view kDayFileExtension = ".trace";

// Whether a file name is a day file's ("2026-12-24.trace").
bool IsDayFileName(std::string_view name);
// "2026-12-23.trace".
std::string DayFileName(std::chrono::year_month_day date);
// The day's file in folder.
std::filesystem::path DayFilePath(const std::filesystem::path& folder,
                                  std::chrono::year_month_day date);

// The trunk a recording's path names when its header names none (formats/trace.h's trunk
// line), as veltrano-serve names the trunks it follows: a day file's folder ("ch01" of
// "span/ch01/2026-12-24.trace"), else the file's name without its extension ("east" of
// "east.trace", "RUN1" of "RUN1.TXT"). A folder given itself is its name; standard input ("-")
// and anything without a name is "-".
std::string TrunkOfPath(std::string_view path);

}  // namespace veltrano
