// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/console/reply_editor.h"

#include <algorithm>
#include <string>

#include "platform/terminal/pc_keys.h"

namespace veltrano {

namespace {

constexpr std::uint8_t kBlank = ' ';
constexpr std::string_view kBeep = "\a";
constexpr std::size_t kTabStop = 8;
// The function-key line: ten fields of eight columns, each the key number and blanks.
constexpr int kFunctionKeys = 10;
constexpr std::size_t kFunctionKeyField = 8;

bool Within(std::uint8_t value, std::uint8_t first, std::uint8_t last) {
  return value >= first && value <= last;
}

// A word is a run of ASCII letters and digits.
bool IsWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

EditKey DecodeCharacter(std::uint8_t character, bool input_is_console) {
  switch (character) {
    case pc_char::kCtrlM:
      return EditKey::kEnter;
    case pc_char::kCtrlH:
      return EditKey::kEraseLeft;
    case pc_char::kCtrlRightBracket:
      return EditKey::kLeft;
    case pc_char::kCtrlBackslash:
      return EditKey::kRight;
    case pc_char::kCtrlK:
      return EditKey::kHome;
    case pc_char::kCtrlN:
      return EditKey::kEnd;
    case pc_char::kCtrlB:
      return EditKey::kWordLeft;
    case pc_char::kCtrlF:
      return EditKey::kWordRight;
    case pc_char::kCtrlE:
      return EditKey::kEraseToEnd;
    case pc_char::kEsc:
    case pc_char::kCtrlU:
      return EditKey::kEraseAll;
    case pc_char::kCtrlI:
      return EditKey::kTab;
    case pc_char::kCtrlR:
      return EditKey::kInsert;
    case pc_char::kCtrlT:
      return EditKey::kFunctionKeyLine;
    case pc_char::kCtrlJ:
      // A line feed of a redirected input (a CR LF line end) does nothing at all.
      return input_is_console ? EditKey::kInsertOff : EditKey::kIgnored;
    case pc_char::kCtrlC:
      return EditKey::kBreak;
    case pc_char::kCtrlG:
    case pc_char::kCtrlL:
    case pc_char::kCtrl6:
    case pc_char::kCtrlMinus:
      return EditKey::kBeep;
    case pc_char::kCtrlA:
    case pc_char::kCtrlD:
    case pc_char::kCtrlO:
    case pc_char::kCtrlP:
    case pc_char::kCtrlQ:
    case pc_char::kCtrlS:
    case pc_char::kCtrlV:
    case pc_char::kCtrlW:
    case pc_char::kCtrlX:
    case pc_char::kCtrlY:
    case pc_char::kCtrlZ:
    default:  // every code page 866 character from 32 to 255
      return EditKey::kCharacter;
  }
}

EditKey DecodeScan(std::uint8_t scan_code) {
  switch (scan_code) {
    case pc_scan::kCtrlBreak:
      return EditKey::kBreak;
    case pc_scan::kHome:
      return EditKey::kHome;
    case pc_scan::kEnd:
      return EditKey::kEnd;
    case pc_scan::kLeft:
      return EditKey::kLeft;
    case pc_scan::kRight:
      return EditKey::kRight;
    case pc_scan::kCtrlLeft:
      return EditKey::kWordLeft;
    case pc_scan::kCtrlRight:
      return EditKey::kWordRight;
    case pc_scan::kCtrlEnd:
      return EditKey::kEraseToEnd;
    case pc_scan::kIns:
      return EditKey::kInsert;
    case pc_scan::kDel:
      return EditKey::kDelete;
    case pc_scan::kF11:
    case pc_scan::kF12:
      return EditKey::kIgnored;
    case pc_scan::kUp:
    case pc_scan::kDown:
    case pc_scan::kPgUp:
    case pc_scan::kPgDn:
    case pc_scan::kCtrlHome:
    case pc_scan::kCtrlPgUp:
    case pc_scan::kCtrlPgDn:
    case pc_scan::kShiftTab:
    case pc_scan::kCtrlPrtSc:
    case pc_scan::kCtrl2:
      return EditKey::kBeep;
    default:
      break;
  }
  if (Within(scan_code, pc_scan::kF1, pc_scan::kF10)) return EditKey::kIgnored;
  if (Within(scan_code, pc_scan::kAltQ, pc_scan::kAltP) ||
      Within(scan_code, pc_scan::kAltA, pc_scan::kAltL) ||
      Within(scan_code, pc_scan::kAltZ, pc_scan::kAltM) ||
      Within(scan_code, pc_scan::kAlt1, pc_scan::kAltEquals) ||
      Within(scan_code, pc_scan::kShiftF1, pc_scan::kAltF10) ||
      Within(scan_code, pc_scan::kShiftF11, pc_scan::kAltF12)) {
    return EditKey::kBeep;
  }
  return EditKey::kIgnored;  // the centre key of the pad, the extended-only combinations, ...
}

}  // namespace

EditKey DecodeKey(const Keystroke& key, bool input_is_console) {
  if (key.character != 0) return DecodeCharacter(key.character, input_is_console);
  // A NUL byte of a redirected input is no key; on the keyboard 0 and 0 is Ctrl-Break.
  if (!input_is_console) return EditKey::kIgnored;
  return DecodeScan(key.scan);
}

namespace {

// On the terminal screen: the reply as it changes, from where the screen cursor stood when the
// editor was made, continuing on the next rows and scrolling with them.
class ScreenReplyView final : public ReplyView {
 public:
  explicit ScreenReplyView(ScreenWriter& screen) : screen_(screen) {
    const CursorPosition start = screen_.Cursor();
    start_row_ = start.row;
    start_offset_ = start.column - 1;
  }

  void Changed(const std::string& old_reply, const ReplyEditorState& state) override {
    Redraw(old_reply, state.reply);
    ShowCursorAt(state.cursor);
  }

  // The cursor goes to the end of the reply, as if its last character had just been written
  // (after a reply that fills its row to the last column the line end that follows leaves no
  // empty row).
  void Finished(const std::string& reply) override {
    if (reply.empty()) {
      screen_.PlaceCursor({start_row_, start_offset_ + 1});
      return;
    }
    ShowCursorAt(reply.size() - 1);
    screen_.PutGlyphs(std::string_view(reply).substr(reply.size() - 1));
  }

  void Stopped(const std::string& reply) override { ShowCursorAt(reply.size()); }

 private:
  CursorPosition Position(std::size_t index) const {
    const int linear = start_offset_ + static_cast<int>(index);
    return {start_row_ + linear / kScreenColumns, linear % kScreenColumns + 1};
  }

  // Puts the screen cursor at an index of the reply. An index that falls below the window (the
  // reply ends in the last column of its last row) scrolls the window up first.
  void ShowCursorAt(std::size_t index) {
    CursorPosition position = Position(index);
    const int bottom = screen_.WindowBottom();
    while (position.row > bottom) {
      screen_.PlaceCursor({bottom, 1});
      screen_.EndLine();
      --start_row_;
      --position.row;
    }
    screen_.PlaceCursor(position);
  }

  // Redraws from the first changed position to the end, with blanks over what a longer old
  // reply left. The glyphs wrap to the next row by themselves; when that scrolled the window,
  // the reply's start has moved up with it.
  void Redraw(const std::string& old_reply, const std::string& reply) {
    const std::size_t common = std::min(old_reply.size(), reply.size());
    std::size_t first = 0;
    while (first < common && old_reply[first] == reply[first]) ++first;
    std::string glyphs = reply.substr(first);
    if (old_reply.size() > reply.size()) {
      glyphs.append(old_reply.size() - reply.size(), static_cast<char>(kBlank));
    }
    if (glyphs.empty()) return;
    ShowCursorAt(first);
    screen_.PutGlyphs(glyphs);
    const int last_row = Position(first + glyphs.size() - 1).row;
    const int scrolled = last_row - screen_.Cursor().row;
    if (scrolled > 0) start_row_ -= scrolled;
  }

  ScreenWriter& screen_;
  // Where the reply begins on the screen: its row (moved up when the window scrolls) and the
  // columns before it on that row (0 to 80: the question may end in the last column).
  int start_row_ = 1;
  int start_offset_ = 0;
};

// On a redirected standard output: the reply as its screen row shows it, once, where the question
// left the column; at the break or the end of input the reply typed so far, so that it shows
// what the screen row would show.
class EchoReplyView final : public ReplyView {
 public:
  explicit EchoReplyView(ScreenWriter& screen) : screen_(screen) {}

  void Changed(const std::string&, const ReplyEditorState&) override {}
  void Finished(const std::string& reply) override { screen_.WriteReplyEcho(reply); }
  void Stopped(const std::string& reply) override { screen_.WriteReplyEcho(reply); }

 private:
  ScreenWriter& screen_;
};

std::unique_ptr<ReplyView> MakeReplyView(ScreenWriter& screen) {
  if (screen.redirected()) return std::make_unique<EchoReplyView>(screen);
  return std::make_unique<ScreenReplyView>(screen);
}

}  // namespace

ReplyEditor::ReplyEditor(Machine& machine, ScreenWriter& screen, RunEnding& ending,
                         bool& function_key_line, FailureLocation end_of_input)
    : machine_(machine),
      screen_(screen),
      ending_(ending),
      function_key_line_(function_key_line),
      end_of_input_(end_of_input),
      view_(MakeReplyView(screen)) {
  screen_.SetCursorShape(CursorShape::kUnderline);
}

std::string ReplyEditor::Read() {
  for (;;) {
    screen_.Flush();
    const Keystroke key = machine_.keyboard.ReadKey();
    switch (key.kind) {
      case KeyKind::kTerminate:
        // Asked from outside to end: no break text and no key prompt; nothing is open yet.
        throw RunEnded{};
      case KeyKind::kEndOfInput:
        EndOfInput();
      case KeyKind::kKey:
        break;
    }
    const std::string old_reply = state_.reply;
    const Outcome outcome = Act(DecodeKey(key, machine_.flags.input_is_console), key.character);
    if (outcome == Outcome::kDone) {
      view_->Finished(state_.reply);
      screen_.SetCursorShape(CursorShape::kUnderline);
      return state_.reply;
    }
    view_->Changed(old_reply, state_);
    screen_.SetCursorShape(state_.insert ? CursorShape::kHalfBlock : CursorShape::kUnderline);
  }
}

// The key table. Enter, Home, End, Left, Right, Ctrl-Left, Ctrl-Right, Ctrl-End, Esc and Ctrl-J
// switch insert mode off; the other keys leave it as it is.
ReplyEditor::Outcome ReplyEditor::Act(EditKey key, std::uint8_t character) {
  std::string& reply = state_.reply;
  std::size_t& cursor = state_.cursor;
  switch (key) {
    case EditKey::kCharacter:
      Type(character);
      break;
    case EditKey::kEnter:
      state_.insert = false;
      return Outcome::kDone;  // the whole text, wherever the cursor stands
    case EditKey::kEraseLeft:
      if (reply.empty()) break;
      if (cursor == 0) {
        reply.erase(0, 1);  // at the start: the character under the cursor
      } else {
        reply.erase(--cursor, 1);
      }
      break;
    case EditKey::kDelete:
      if (cursor < reply.size()) reply.erase(cursor, 1);
      break;
    case EditKey::kLeft:
      state_.insert = false;
      if (cursor > 0) --cursor;
      break;
    case EditKey::kRight:
      state_.insert = false;
      if (cursor < reply.size()) {
        ++cursor;
      } else {
        Type(kBlank);  // at the end it types a blank
      }
      break;
    case EditKey::kHome:
      state_.insert = false;
      cursor = 0;
      break;
    case EditKey::kEnd:
      state_.insert = false;
      cursor = reply.size();
      break;
    case EditKey::kWordLeft:
      // To the start of the previous word, or to the start.
      state_.insert = false;
      while (cursor > 0 && !IsWordCharacter(reply[cursor - 1])) --cursor;
      while (cursor > 0 && IsWordCharacter(reply[cursor - 1])) --cursor;
      break;
    case EditKey::kWordRight:
      // To the start of the next word, or to the end.
      state_.insert = false;
      while (cursor < reply.size() && IsWordCharacter(reply[cursor])) ++cursor;
      while (cursor < reply.size() && !IsWordCharacter(reply[cursor])) ++cursor;
      break;
    case EditKey::kEraseToEnd:
      state_.insert = false;
      reply.erase(cursor);
      break;
    case EditKey::kEraseAll:
      state_.insert = false;
      reply.clear();
      cursor = 0;
      break;
    case EditKey::kTab:
      // Blanks as typed characters up to the next multiple of 8 of the cursor index.
      for (std::size_t n = kTabStop - cursor % kTabStop; n > 0; --n) {
        if (!Type(kBlank)) break;
      }
      break;
    case EditKey::kInsert:
      state_.insert = !state_.insert;
      break;
    case EditKey::kFunctionKeyLine:
      ToggleFunctionKeyLine();
      break;
    case EditKey::kInsertOff:
      state_.insert = false;
      break;
    case EditKey::kBreak:
      Break();
    case EditKey::kBeep:
      Beep();
      break;
    case EditKey::kIgnored:
      break;
  }
  return Outcome::kGoOn;
}

bool ReplyEditor::Type(std::uint8_t character) {
  std::string& reply = state_.reply;
  const char byte = static_cast<char>(character);
  if (!state_.insert && state_.cursor < reply.size()) {
    reply[state_.cursor++] = byte;  // over an existing character: always taken
    return true;
  }
  if (reply.size() >= kReplyLimit) {
    Beep();
    return false;
  }
  reply.insert(state_.cursor++, 1, byte);
  return true;
}

void ReplyEditor::Beep() {
  screen_.Flush();
  machine_.direct_console.Write(kBeep);
}

void ReplyEditor::ToggleFunctionKeyLine() {
  function_key_line_ = !function_key_line_;
  std::string row(static_cast<std::size_t>(kScreenColumns), static_cast<char>(kBlank));
  if (function_key_line_) {
    for (int key = 1; key <= kFunctionKeys; ++key) {
      const std::string number = std::to_string(key);
      std::copy(number.begin(), number.end(),
                row.begin() + static_cast<std::ptrdiff_t>((key - 1) * kFunctionKeyField));
    }
  }
  screen_.WriteBottomRow(row);
}

void ReplyEditor::Break() {
  machine_.keyboard.DiscardWaitingKeys();
  view_->Stopped(state_.reply);
  screen_.Flush();
  machine_.direct_console.Write(kBreakText);
  screen_.SyncCursorFromDisplay();
  ending_.EndRun();
}

void ReplyEditor::EndOfInput() {
  view_->Stopped(state_.reply);
  ending_.FailureReport(ErrorNumber::kInputPastEndOfFile, end_of_input_);
}

}  // namespace veltrano
