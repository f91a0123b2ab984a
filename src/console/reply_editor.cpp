#include "console/reply_editor.h"

#include <algorithm>
#include <string>

namespace veltrano {

namespace {

// Character codes of the control keys (Ctrl with a letter gives the letter's place in the
// alphabet; Ctrl-[, Ctrl-\, Ctrl-], Ctrl-6 and Ctrl-minus give 27 to 31).
namespace code {
constexpr std::uint8_t kCtrlA = 1, kCtrlB = 2, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kCtrlF = 6,
                       kCtrlG = 7, kCtrlH = 8, kCtrlI = 9, kCtrlJ = 10, kCtrlK = 11, kCtrlL = 12,
                       kCtrlM = 13, kCtrlN = 14, kCtrlO = 15, kCtrlP = 16, kCtrlQ = 17, kCtrlR = 18,
                       kCtrlS = 19, kCtrlT = 20, kCtrlU = 21, kCtrlV = 22, kCtrlW = 23, kCtrlX = 24,
                       kCtrlY = 25, kCtrlZ = 26, kEsc = 27, kCtrlBackslash = 28,
                       kCtrlRightBracket = 29, kCtrl6 = 30, kCtrlMinus = 31;
}  // namespace code

// PC scan codes of the keys without a character (character code 0).
namespace scan {
constexpr std::uint8_t kCtrlBreak = 0x00;  // with character code 0: the break combination
constexpr std::uint8_t kCtrl2 = 0x03;
constexpr std::uint8_t kShiftTab = 0x0F;
constexpr std::uint8_t kAltQ = 0x10, kAltP = 0x19;  // Alt with the letters of the top row
constexpr std::uint8_t kAltA = 0x1E, kAltL = 0x26;  // ... of the middle row
constexpr std::uint8_t kAltZ = 0x2C, kAltM = 0x32;  // ... of the bottom row
constexpr std::uint8_t kF1 = 0x3B, kF10 = 0x44;
constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                       kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
constexpr std::uint8_t kShiftF1 = 0x54, kAltF10 = 0x71;  // F1..F10 with Shift, Ctrl or Alt
constexpr std::uint8_t kCtrlPrtSc = 0x72, kCtrlLeft = 0x73, kCtrlRight = 0x74, kCtrlEnd = 0x75,
                       kCtrlPgDn = 0x76, kCtrlHome = 0x77;
constexpr std::uint8_t kAlt1 = 0x78, kAltEquals = 0x83;  // Alt with 1..0, minus and equals
constexpr std::uint8_t kCtrlPgUp = 0x84;
constexpr std::uint8_t kF11 = 0x85, kF12 = 0x86;
constexpr std::uint8_t kShiftF11 = 0x87, kAltF12 = 0x8C;  // F11, F12 with Shift, Ctrl or Alt
}  // namespace scan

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
    case code::kCtrlM:
      return EditKey::kEnter;
    case code::kCtrlH:
      return EditKey::kBackspace;
    case code::kCtrlRightBracket:
      return EditKey::kLeft;
    case code::kCtrlBackslash:
      return EditKey::kRight;
    case code::kCtrlK:
      return EditKey::kHome;
    case code::kCtrlN:
      return EditKey::kEnd;
    case code::kCtrlB:
      return EditKey::kWordLeft;
    case code::kCtrlF:
      return EditKey::kWordRight;
    case code::kCtrlE:
      return EditKey::kEraseToEnd;
    case code::kEsc:
    case code::kCtrlU:
      return EditKey::kEraseAll;
    case code::kCtrlI:
      return EditKey::kTab;
    case code::kCtrlR:
      return EditKey::kInsert;
    case code::kCtrlT:
      return EditKey::kFunctionKeyLine;
    case code::kCtrlJ:
      // A line feed of a redirected input (a CR LF line end) does nothing at all.
      return input_is_console ? EditKey::kLineFeed : EditKey::kIgnored;
    case code::kCtrlC:
      return EditKey::kBreak;
    case code::kCtrlG:
    case code::kCtrlL:
    case code::kCtrl6:
    case code::kCtrlMinus:
      return EditKey::kBeep;
    case code::kCtrlA:
    case code::kCtrlD:
    case code::kCtrlO:
    case code::kCtrlP:
    case code::kCtrlQ:
    case code::kCtrlS:
    case code::kCtrlV:
    case code::kCtrlW:
    case code::kCtrlX:
    case code::kCtrlY:
    case code::kCtrlZ:
    default:  // every code page 866 character from 32 to 255
      return EditKey::kCharacter;
  }
}

EditKey DecodeScan(std::uint8_t scan_code) {
  switch (scan_code) {
    case scan::kCtrlBreak:
      return EditKey::kBreak;
    case scan::kHome:
      return EditKey::kHome;
    case scan::kEnd:
      return EditKey::kEnd;
    case scan::kLeft:
      return EditKey::kLeft;
    case scan::kRight:
      return EditKey::kRight;
    case scan::kCtrlLeft:
      return EditKey::kWordLeft;
    case scan::kCtrlRight:
      return EditKey::kWordRight;
    case scan::kCtrlEnd:
      return EditKey::kEraseToEnd;
    case scan::kIns:
      return EditKey::kInsert;
    case scan::kDel:
      return EditKey::kDelete;
    case scan::kF11:
    case scan::kF12:
      return EditKey::kIgnored;
    case scan::kUp:
    case scan::kDown:
    case scan::kPgUp:
    case scan::kPgDn:
    case scan::kCtrlHome:
    case scan::kCtrlPgUp:
    case scan::kCtrlPgDn:
    case scan::kShiftTab:
    case scan::kCtrlPrtSc:
    case scan::kCtrl2:
      return EditKey::kBeep;
    default:
      break;
  }
  if (Within(scan_code, scan::kF1, scan::kF10)) return EditKey::kIgnored;
  if (Within(scan_code, scan::kAltQ, scan::kAltP) || Within(scan_code, scan::kAltA, scan::kAltL) ||
      Within(scan_code, scan::kAltZ, scan::kAltM) ||
      Within(scan_code, scan::kAlt1, scan::kAltEquals) ||
      Within(scan_code, scan::kShiftF1, scan::kAltF10) ||
      Within(scan_code, scan::kShiftF11, scan::kAltF12)) {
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

ReplyEditor::ReplyEditor(Machine& machine, ScreenWriter& screen, RunEnding& ending,
                         bool& function_key_line, FailureLocation end_of_input)
    : machine_(machine),
      screen_(screen),
      ending_(ending),
      function_key_line_(function_key_line),
      end_of_input_(end_of_input) {
  const CursorPosition start = screen_.Cursor();
  start_row_ = start.row;
  start_offset_ = start.column - 1;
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
      ShowEnd();
      screen_.SetCursorShape(CursorShape::kUnderline);
      return state_.reply;
    }
    if (!screen_.redirected()) {
      Redraw(old_reply);
      ShowCursorAt(state_.cursor);
    }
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
    case EditKey::kBackspace:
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
    case EditKey::kLineFeed:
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
  ShowAtEndForEnding();
  screen_.Flush();
  machine_.direct_console.Write(kBreakText);
  screen_.SyncCursorFromDisplay();
  ending_.EndRun();
}

void ReplyEditor::EndOfInput() {
  ShowAtEndForEnding();
  ending_.FailureReport(ErrorNumber::kInputPastEndOfFile, end_of_input_);
}

CursorPosition ReplyEditor::Position(std::size_t index) const {
  const int linear = start_offset_ + static_cast<int>(index);
  return {start_row_ + linear / kScreenColumns, linear % kScreenColumns + 1};
}

// Puts the screen cursor at an index of the reply. An index that falls below the window (the
// reply ends in the last column of its last row) scrolls the window up first.
void ReplyEditor::ShowCursorAt(std::size_t index) {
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

// Redraws from the first changed position to the end, with blanks over what a longer old reply
// left. The glyphs wrap to the next row by themselves; when that scrolled the window, the reply's
// start has moved up with it.
void ReplyEditor::Redraw(const std::string& old_reply) {
  const std::string& reply = state_.reply;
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

// Enter: the cursor goes to the end of the reply, as if its last character had just been
// written (after a reply that fills its row to the last column the line end that follows leaves
// no empty row). On redirected output the reply is written there now, once.
void ReplyEditor::ShowEnd() {
  if (screen_.redirected()) {
    screen_.WriteReplyEcho(state_.reply);
    return;
  }
  const std::string& reply = state_.reply;
  if (reply.empty()) {
    screen_.PlaceCursor({start_row_, start_offset_ + 1});
    return;
  }
  ShowCursorAt(reply.size() - 1);
  screen_.PutGlyphs(std::string_view(reply).substr(reply.size() - 1));
}

// The break and the end of input: the cursor on the cell after the reply, where the break text
// or the failure report begins. On redirected output the reply typed so far is written there
// first, so that it shows what the screen row would show.
void ReplyEditor::ShowAtEndForEnding() {
  if (screen_.redirected()) {
    screen_.WriteReplyEcho(state_.reply);
  } else {
    ShowCursorAt(state_.reply.size());
  }
}

}  // namespace veltrano
