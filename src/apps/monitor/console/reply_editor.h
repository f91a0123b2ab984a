// SPDX-License-Identifier: GPL-3.0-or-later
// The ReplyEditor: reads and edits one reply of up to 255 characters, key by key, for AskText and
// AskInteger. Its state (the reply, the cursor index within it, the insert flag) lives in one
// place, ReplyEditorState; its keys are decoded from the PC keystrokes in one place, DecodeKey,
// and act in one place, ReplyEditor::Act. The reply is shown as it changes, from where the screen
// cursor stood when the editor was made, continuing on the next rows and scrolling with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "apps/monitor/console/screen_writer.h"
#include "apps/monitor/failure/errors.h"
#include "apps/monitor/failure/run_ending.h"
#include "platform/machine/machine.h"
#include "platform/terminal/keyboard.h"

namespace veltrano {

inline constexpr std::size_t kReplyLimit = 255;
inline constexpr std::string_view kBreakText = "*Break*";

// The editing keys, as the key table names them.
enum class EditKey : std::uint8_t {
  kCharacter,        // a character that is typed into the reply
  kEnter,            // Enter, Ctrl-M
  kEraseLeft,        // Backspace, Ctrl-H
  kDelete,           // Del
  kLeft,             // Left, Ctrl-]
  kRight,            // Right, Ctrl-backslash
  kHome,             // Home, Ctrl-K
  kEnd,              // End, Ctrl-N
  kWordLeft,         // Ctrl-Left, Ctrl-B
  kWordRight,        // Ctrl-Right, Ctrl-F
  kEraseToEnd,       // Ctrl-End, Ctrl-E
  kEraseAll,         // Esc, Ctrl-U
  kTab,              // Tab, Ctrl-I
  kInsert,           // Ins, Ctrl-R
  kFunctionKeyLine,  // Ctrl-T
  kInsertOff,        // Ctrl-J, Ctrl-Enter: nothing, but insert mode goes off
  kBreak,            // Ctrl-C, Ctrl-Break
  kBeep,             // the keys that only beep
  kIgnored,          // F1 to F12, and every key the table does not name
};

// Which editing key a keystroke is. With standard input redirected each byte arrives as a
// character code: a NUL byte and a line feed are ignored there.
EditKey DecodeKey(const Keystroke& key, bool input_is_console);

struct ReplyEditorState {
  std::string reply;       // code page 866 bytes, at most kReplyLimit of them
  std::size_t cursor = 0;  // 0 is before the first character; never beyond the reply's length
  bool insert = false;     // off (overwrite mode) at the start of every attempt
};

// How the reply is shown while it is edited, chosen once when the editor is made, as the screen
// goes: on the terminal screen every change at once, in its place; on a redirected standard
// output, which cannot show the editing, only its outcome, written once.
class ReplyView {
 public:
  virtual ~ReplyView() = default;
  // After a key that did not finish the reply: its new text and cursor.
  virtual void Changed(const std::string& old_reply, const ReplyEditorState& state) = 0;
  // Enter: the screen cursor after the reply's end.
  virtual void Finished(const std::string& reply) = 0;
  // The break and the end of input: the screen cursor on the cell after the reply, where the
  // break text or the failure report begins.
  virtual void Stopped(const std::string& reply) = 0;
};

class ReplyEditor {
 public:
  // `function_key_line` is the run's own flag of the bottom row (off when the run starts);
  // `end_of_input` is the step reported when a redirected standard input ends inside the reply.
  ReplyEditor(Machine& machine, ScreenWriter& screen, RunEnding& ending, bool& function_key_line,
              FailureLocation end_of_input);

  // Reads keys until Enter, and returns the reply with the screen cursor after its end (on
  // redirected output the reply has been written there once). The break, the end of redirected
  // input and a request from outside to end do not return.
  std::string Read();

  const ReplyEditorState& state() const { return state_; }

 private:
  enum class Outcome : std::uint8_t { kGoOn, kDone };

  Outcome Act(EditKey key, std::uint8_t character);
  // Writes a character at the cursor; false (and a beep) when the reply is full.
  bool Type(std::uint8_t character);
  void Beep();
  void ToggleFunctionKeyLine();
  [[noreturn]] void Break();
  [[noreturn]] void EndOfInput();

  Machine& machine_;
  ScreenWriter& screen_;
  RunEnding& ending_;
  bool& function_key_line_;
  FailureLocation end_of_input_;
  ReplyEditorState state_;
  std::unique_ptr<ReplyView> view_;
};

}  // namespace veltrano
