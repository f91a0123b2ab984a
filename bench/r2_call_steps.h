// SPDX-License-Identifier: GPL-3.0-or-later
// The R2 call the analysis and drawing benchmarks repeat: idle, seizure, acknowledgement, answer,
// three metering pulses, clear-back, clear-forward, release guard. Each step is the status byte
// and the time it stands for, in microseconds.
#pragma once

#include <cstdint>

namespace veltrano::bench {

struct CallStep {
  std::uint8_t value;
  std::int64_t us;
};

inline constexpr CallStep kR2CallSteps[] = {
    {0x20, 4'000'317}, {0xA0, 120'511},   {0xB0, 2'130'007}, {0x90, 5'000'123},
    {0x80, 150'271},   {0x90, 9'850'001}, {0x80, 149'877},   {0x90, 9'850'419},
    {0x80, 150'003},   {0x90, 9'849'993}, {0xB0, 310'227},   {0x30, 180'349},
};

}  // namespace veltrano::bench
