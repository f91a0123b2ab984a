// SPDX-License-Identifier: GPL-3.0-or-later
// Keystrokes in test messages: character and scan code in hexadecimal.
#pragma once

#include <cstdio>
#include <ostream>

#include "platform/terminal/keyboard.h"

namespace veltrano {

inline void PrintTo(const Keystroke& key, std::ostream* out) {
  char text[64];
  std::snprintf(text, sizeof text, "{char 0x%02X scan 0x%02X%s%s}", key.character, key.scan,
                key.extended_only ? " extended-only" : "",
                key.kind == KeyKind::kKey          ? ""
                : key.kind == KeyKind::kEndOfInput ? " end of input"
                                                   : " terminate");
  *out << text;
}

}  // namespace veltrano
