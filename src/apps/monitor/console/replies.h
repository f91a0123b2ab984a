// SPDX-License-Identifier: GPL-3.0-or-later
// AskText and AskInteger: ask a question, read the reply with the ReplyEditor, convert it by the
// text or number rules, and ask again until it converts. The caller only ever gets a converted
// reply; the break and the end of a redirected standard input end the run instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "apps/monitor/console/screen_writer.h"
#include "apps/monitor/failure/run_ending.h"
#include "platform/machine/machine.h"

namespace veltrano {

inline constexpr std::string_view kQuestionMark = "? ";
inline constexpr std::string_view kRedoFromStart = "Redo from start";

struct ReplyContext {
  Machine& machine;
  ScreenWriter& screen;
  RunEnding& ending;
  // Whether the function-key line (Ctrl-T) shows on the bottom row: off when the run starts, and
  // kept from one reply to the next.
  bool function_key_line = false;
};

// The file-name question: the reply as a text, which may be empty.
std::string AskText(ReplyContext& context, std::string_view question);
// The signalling-type menu's question: the reply as a 16-bit signed whole number.
std::int16_t AskInteger(ReplyContext& context, std::string_view question);

}  // namespace veltrano
