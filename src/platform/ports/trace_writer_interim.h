// Interim: the writer side of the recording format as the trace branch declares it, so that the
// recording compiles before that branch is merged. Removed at the merge, its callers then
// include platform/ports/trace.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrano {

inline constexpr std::string_view kRecordingHeaderLine = "# veltrano recording\n";
inline constexpr std::string_view kRecordingPortPrefix = "# port ";

std::string FormatTraceEvent(std::int64_t time_of_day_us, std::uint8_t value);
std::string FormatTraceDate(std::chrono::year_month_day date);

}  // namespace veltrano
