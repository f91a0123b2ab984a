// The process signals of a run. (Placeholder: the failure report work completes it.)
#pragma once

namespace veltrano {

// Installs the run's handlers: SIGTERM, SIGHUP and SIGINT ask the run to end as at its silent
// end; SIGPIPE is ignored; a fatal signal puts the terminal back before the process dies.
void InstallSignalHandlers();
// Puts the handlers back as they were at start.
void RestoreSignalHandlers();

}  // namespace veltrano
