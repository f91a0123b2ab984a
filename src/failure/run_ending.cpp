// Placeholder; the failure report work replaces it.
#include "failure/run_ending.h"

namespace veltrano {

std::string_view ErrorText(ErrorNumber) { return {}; }
void RunEnding::FailureReport(ErrorNumber, FailureLocation) { EndRun(); }
void RunEnding::EndRun() { throw RunEnded{}; }

}  // namespace veltrano
