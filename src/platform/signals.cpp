// Placeholder; the failure report work replaces it.
#include "platform/signals.h"

namespace veltrano {

void InstallSignalHandlers() {}
void RestoreSignalHandlers() {}

}  // namespace veltrano
