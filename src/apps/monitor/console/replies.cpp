// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/console/replies.h"

#include "apps/monitor/console/reply_editor.h"
#include "apps/monitor/console/reply_rules.h"

namespace veltrano {

namespace {

// The asking, the same for both questions: the question and "? ", the reply, the line end; on a
// reply that does not convert an empty row, the reason where there is one, "Redo from start" and
// the question again, as often as it takes.
template <typename Convert>
auto Ask(ReplyContext& context, std::string_view question, FailureLocation end_of_input,
         Convert convert) {
  ScreenWriter& screen = context.screen;
  for (;;) {
    screen.WriteText(question);
    screen.WriteText(kQuestionMark);
    ReplyEditor editor(context.machine, screen, context.ending, context.function_key_line,
                       end_of_input);
    const std::string reply = editor.Read();
    screen.EndLine();
    auto converted = convert(reply);
    if (converted.ok()) return converted;
    screen.EndLine();
    const std::string_view reason = FailureReason(converted.failure);
    if (!reason.empty()) {
      screen.WriteText(reason);
      screen.EndLine();
    }
    screen.WriteText(kRedoFromStart);
    screen.EndLine();
  }
}

}  // namespace

std::string AskText(ReplyContext& context, std::string_view question) {
  return Ask(context, question, location::kFileNameReply, ConvertText).text;
}

std::int16_t AskInteger(ReplyContext& context, std::string_view question) {
  return Ask(context, question, location::kMenuReply, ConvertInteger).value;
}

}  // namespace veltrano
