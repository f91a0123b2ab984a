// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/record/status_line.h"

#include <cstdio>

#include "core/line_code.h"

namespace veltrano {
namespace {

// Builds the recorder's status line: a head with the time, event count and bits, then as much of
// the file's name as width leaves. The name gives way first, and the head is cut only when width
// is smaller than the head itself.
constexpr std::string_view kUnknownBits = "?-? ?-?";
constexpr std::string_view kShortened = "...";
char Digit(int bit) { return bit != 0 ? '1' : '0'; }

}  // namespace

std::string SignallingBitsText(std::uint8_t status) {
  const SignallingBits bits = BitsOf(LineCodeOfStatus(status));
  return {Digit(bits.forward_a),  '-', Digit(bits.forward_b), ' ',
          Digit(bits.backward_a), '-', Digit(bits.backward_b)};
}

std::string StatusLineText(std::int64_t elapsed_seconds, std::int64_t events,
                           std::optional<std::uint8_t> value, std::string_view file,
                           std::size_t width) {
  char head[96];
  const std::string bits = value ? SignallingBitsText(*value) : std::string(kUnknownBits);
  // 3723 seconds print as 1:02:03. Text beyond the buffer is cut by snprintf, not written past it.
  std::snprintf(head, sizeof head, "recording %lld:%02lld:%02lld  events %lld  bits %s  ",
                static_cast<long long>(elapsed_seconds / 3600),
                static_cast<long long>(elapsed_seconds / 60 % 60),
                static_cast<long long>(elapsed_seconds % 60), static_cast<long long>(events),
                bits.c_str());
  std::string line = head;
  if (line.size() + file.size() <= width) return line.append(file);
  if (line.size() + kShortened.size() < width) {
    const std::size_t room = width - line.size() - kShortened.size();
    // Cannot go below zero, since the whole name did not fit. With width 60, a head of 45 and a
    // name of 40, room is 12 and start 28.
    std::size_t start = file.size() - room;
    // Never from the middle of a UTF-8 character.
    while (start < file.size() && (static_cast<unsigned char>(file[start]) & 0xC0) == 0x80) ++start;
    return line.append(kShortened).append(file.substr(start));
  }
  return line.substr(0, width);
}

}  // namespace veltrano
