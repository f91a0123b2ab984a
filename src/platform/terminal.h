// The controlling terminal's modes. (Placeholder: the platform work completes it.)
#pragma once

#include <string_view>

namespace veltrano {

// The escape sequences that put the display's state back (scrolling region, cursor shape); the
// display registers them once, and every restore writes them before the saved modes.
void SetTerminalResetSequence(std::string_view sequence);
// Async-signal-safe: writes the reset sequence and puts the saved terminal modes back.
void RestoreTerminalFromSignal();

}  // namespace veltrano
