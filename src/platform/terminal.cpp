// Placeholder; the platform work replaces it.
#include "platform/terminal.h"

namespace veltrano {

void SetTerminalResetSequence(std::string_view) {}
void RestoreTerminalFromSignal() {}

}  // namespace veltrano
