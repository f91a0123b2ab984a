// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's one status line on a terminal: how long it has recorded, how many events, the
// four signalling bits as they stand, and the file, e.g.
// "recording 1:02:03  events 1234  bits 1-0 1-0  /var/lib/veltrano/trunk1/2026-12-23.trace".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrano {

// How often the line is rewritten.
inline constexpr std::int64_t kStatusPeriodUs = 1'000'000;

// The signalling bits of a status byte as "fa-fb ba-bb", each 0 or 1 at its true level: forward
// a is bit 7 inverted back (the port presents it inverted), then bits 6, 5 and 4.
std::string SignallingBitsText(std::uint8_t status);

// The line, at most width columns (the file's name loses its beginning to "..." when it must);
// value is empty before the first read.
std::string StatusLineText(std::int64_t elapsed_seconds, std::int64_t events,
                           std::optional<std::uint8_t> value, std::string_view file,
                           std::size_t width);

}  // namespace veltrano
