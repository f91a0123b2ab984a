// Placeholder; the records work replaces it.
#include "records/records.h"

namespace veltrano {

std::string FormatTimeOfDay(Clock&) { return "00:00:00"; }
std::string FormatInterval(double) { return "    0.00000"; }
void WriteHeadings(ScreenWriter&, LogFile&, std::string_view) {}
void WriteChangeRecord(ScreenWriter&, LogFile&, Clock&, double, std::string_view) {}

}  // namespace veltrano
