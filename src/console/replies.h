// AskText and AskInteger: ask a question, read the reply with the ReplyEditor, convert it by the
// text or number rules, and ask again until it converts. The caller only ever gets a converted
// reply; the break and the end of a redirected standard input end the run instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_writer.h"
#include "failure/run_ending.h"
#include "platform/machine.h"

namespace veltrano {

struct ReplyContext {
  Machine& machine;
  ScreenWriter& screen;
  RunEnding& ending;
};

std::string AskText(ReplyContext& context, std::string_view question);
std::int16_t AskInteger(ReplyContext& context, std::string_view question);

}  // namespace veltrano
