// Placeholder; the monitor work replaces it.
#include "monitor/monitor_run.h"

namespace veltrano {

float ReadDayClock(Clock&) { return 0.0f; }
KeyTestResult KeyTest(Keyboard&, bool) { return {}; }
void MonitorRun(Machine&) {}

}  // namespace veltrano
