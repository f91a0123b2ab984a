// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/key_decoder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/terminal/pc_keys.h"
#include "text/cp866.h"
#include "text/utf8.h"

namespace veltrano {
namespace {

// The control bytes a terminal sends for keys: the ASCII codes, which are also the PC's.
constexpr char kEsc = pc_char::kEsc;
constexpr char32_t kEscCode = pc_char::kEsc;
constexpr char32_t kBackspaceCode = pc_char::kBackspace;
constexpr char32_t kTabCode = pc_char::kTab;
constexpr char32_t kEnterCode = pc_char::kEnter;
constexpr char32_t kDelCode = 0x7F;  // what most terminals send for Backspace

// The xterm modifier bits (the parameter minus 1); Meta counts as Alt.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

// A PC code of a key without a character, and whether only the extended keyboard service
// reports it.
struct PcCode {
  std::uint8_t scan;
  bool extended_only;
};
constexpr PcCode S(std::uint8_t scan) { return {scan, false}; }
constexpr PcCode X(std::uint8_t scan) { return {scan, true}; }

// The keys that a terminal sends as sequences. Each comes as ESC [ final, ESC O final (the
// application cursor-key mode and the VT220 PF keys) or ESC [ n ~, with the xterm modifier
// parameter after ";" (ESC [ 1;5A is Ctrl-Up, ESC [ 15;2~ is Shift-F5). The shifted grey keys
// give the same codes as the plain ones, as on a PC.
struct KeyRow {
  char csi_final;   // ESC [ final, or 0
  char ss3_final;   // ESC O final, or 0
  int tilde;        // ESC [ n ~, or 0
  int tilde_alias;  // a second n for the same key (rxvt's Home and End), or 0
  PcCode plain, shift, ctrl, alt;
};

namespace sc = pc_scan;

// F1 to F10: the n-th code of each run of ten.
constexpr KeyRow FunctionKeyRow(char final, int tilde, int n) {
  const auto nth = [n](std::uint8_t first) { return S(static_cast<std::uint8_t>(first + n - 1)); };
  return {final,          final, tilde, 0, nth(sc::kF1), nth(sc::kShiftF1), nth(sc::kCtrlF1),
          nth(sc::kAltF1)};
}

constexpr std::array<KeyRow, 23> kKeyRows = {{
    {'A', 'A', 0, 0, S(sc::kUp), S(sc::kUp), X(sc::kCtrlUp), X(sc::kAltUp)},
    {'B', 'B', 0, 0, S(sc::kDown), S(sc::kDown), X(sc::kCtrlDown), X(sc::kAltDown)},
    {'C', 'C', 0, 0, S(sc::kRight), S(sc::kRight), S(sc::kCtrlRight), X(sc::kAltRight)},
    {'D', 'D', 0, 0, S(sc::kLeft), S(sc::kLeft), S(sc::kCtrlLeft), X(sc::kAltLeft)},
    {'H', 'H', 1, 7, S(sc::kHome), S(sc::kHome), S(sc::kCtrlHome), X(sc::kAltHome)},
    {'F', 'F', 4, 8, S(sc::kEnd), S(sc::kEnd), S(sc::kCtrlEnd), X(sc::kAltEnd)},
    {0, 0, 2, 0, S(sc::kIns), S(sc::kIns), X(sc::kCtrlIns), X(sc::kAltIns)},
    {0, 0, 3, 0, S(sc::kDel), S(sc::kDel), X(sc::kCtrlDel), X(sc::kAltDel)},
    {0, 0, 5, 0, S(sc::kPgUp), S(sc::kPgUp), S(sc::kCtrlPgUp), X(sc::kAltPgUp)},
    {0, 0, 6, 0, S(sc::kPgDn), S(sc::kPgDn), S(sc::kCtrlPgDn), X(sc::kAltPgDn)},
    FunctionKeyRow('P', 11, 1),
    FunctionKeyRow('Q', 12, 2),
    FunctionKeyRow('R', 13, 3),
    FunctionKeyRow('S', 14, 4),
    FunctionKeyRow(0, 15, 5),
    FunctionKeyRow(0, 17, 6),
    FunctionKeyRow(0, 18, 7),
    FunctionKeyRow(0, 19, 8),
    FunctionKeyRow(0, 20, 9),
    FunctionKeyRow(0, 21, 10),
    {0, 0, 23, 0, S(sc::kF11), S(sc::kShiftF11), S(sc::kCtrlF11), S(sc::kAltF11)},
    {0, 0, 24, 0, S(sc::kF12), S(sc::kShiftF12), S(sc::kCtrlF12), S(sc::kAltF12)},
    // Shift-Tab (the key is Tab)
    {'Z', 0, 0, 0, S(sc::kShiftTab), S(sc::kShiftTab), X(sc::kCtrlTab), X(sc::kAltTab)},
}};
constexpr std::size_t kShiftTabRow = 22;
static_assert(kKeyRows[kShiftTabRow].csi_final == 'Z');

// The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
constexpr char kConsoleFunctionMark = '[';
constexpr char kConsoleFirstFinal = 'A';
constexpr std::size_t kConsoleFunctionKeys = 5;
constexpr std::size_t kF1Row = 10;
static_assert(kKeyRows[kF1Row].tilde == 11 && kKeyRows[kF1Row + 4].tilde == 15);

// ESC [ 27;m;c ~ (xterm's modifyOtherKeys) and ESC [ c;m u: a character key with modifiers.
constexpr int kModifyOtherKeysTilde = 27;

// The PC scan code of the key that types an ASCII character on the US layout, or 0. Each string
// is a run of keys with consecutive scan codes, unshifted and shifted.
struct KeyRun {
  std::string_view unshifted;
  std::string_view shifted;
  std::uint8_t first_scan;
};
constexpr std::array<KeyRun, 5> kKeyRuns = {{
    {"1234567890-=", "!@#$%^&*()_+", pc_scan::k1},
    {"qwertyuiop[]", "QWERTYUIOP{}", pc_scan::kQ},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", pc_scan::kA},
    {"\\", "|", pc_scan::kBackslash},
    {"zxcvbnm,./", "ZXCVBNM<>?", pc_scan::kZ},
}};
static_assert(pc_scan::kAltEquals - pc_scan::kAlt1 == pc_scan::kEquals - pc_scan::k1);

std::uint8_t KeyScan(char32_t c) {
  for (const KeyRun& run : kKeyRuns) {
    for (std::size_t i = 0; i < run.unshifted.size(); ++i) {
      if (c == static_cast<unsigned char>(run.unshifted[i]) ||
          c == static_cast<unsigned char>(run.shifted[i])) {
        return static_cast<std::uint8_t>(run.first_scan + i);
      }
    }
  }
  return 0;
}

bool IsLetterScan(std::uint8_t scan) {
  return (scan >= pc_scan::kQ && scan <= pc_scan::kP) ||
         (scan >= pc_scan::kA && scan <= pc_scan::kL) ||
         (scan >= pc_scan::kZ && scan <= pc_scan::kM);
}

// A decoded key before it becomes a PC keystroke: a row of kKeyRows or a character, with the
// modifiers that came with it.
struct Key {
  int row = -1;  // index into kKeyRows, or -1 for a character
  char32_t character = 0;
  int modifiers = 0;
};

std::optional<Keystroke> Extended(PcCode code) {
  return ExtendedKey(code.scan, code.extended_only);
}

std::optional<Keystroke> RowKeystroke(const KeyRow& row, int modifiers) {
  // The PC keyboard gives Alt precedence over Ctrl, and Ctrl over Shift.
  if (modifiers & kAlt) return Extended(row.alt);
  if (modifiers & kCtrl) return Extended(row.ctrl);
  if (modifiers & kShift) return Extended(row.shift);
  return Extended(row.plain);
}

std::optional<Keystroke> AltCharacter(char32_t c) {
  switch (c) {
    case kEnterCode:
      return ExtendedKey(pc_scan::kEnter, true);
    case kEscCode:
      return ExtendedKey(pc_scan::kEsc, true);
    case kBackspaceCode:
    case kDelCode:
      return ExtendedKey(pc_scan::kBackspace, true);
    case kTabCode:
      return ExtendedKey(pc_scan::kAltTab, true);
    case ' ':
      return CharacterKey(' ');  // Alt-Space types a blank on a PC
    default:
      break;
  }
  // Ctrl-Alt-letter: Alt takes precedence.
  if (c >= pc_char::kCtrlA && c <= pc_char::kCtrlZ) c += 'a' - pc_char::kCtrlA;
  std::uint8_t scan = KeyScan(c);
  if (scan == 0) return std::nullopt;
  if (IsLetterScan(scan)) return ExtendedKey(scan);
  if (scan >= pc_scan::k1 && scan <= pc_scan::kEquals) {
    return ExtendedKey(static_cast<std::uint8_t>(scan - pc_scan::k1 + pc_scan::kAlt1));
  }
  return ExtendedKey(scan, true);  // Alt with other punctuation
}

// The Russian (JCUKEN) layout of the PC keyboard, for Alt with a Cyrillic letter: the keyboard
// service reports Alt with a key by the key's scan code, so each letter stands for the character
// of the same key on the US layout. Each run pairs the lower-case letters with those characters.
struct LayoutRun {
  std::u32string_view letters;
  std::string_view us_keys;
};
constexpr std::array<LayoutRun, 4> kRussianLayout = {{
    {U"\u0439\u0446\u0443\u043a\u0435\u043d\u0433\u0448\u0449\u0437\u0445\u044a", "qwertyuiop[]"},
    {U"\u0444\u044b\u0432\u0430\u043f\u0440\u043e\u043b\u0434\u0436\u044d", "asdfghjkl;'"},
    {U"\u044f\u0447\u0441\u043c\u0438\u0442\u044c\u0431\u044e", "zxcvbnm,."},
    {U"\u0451", "`"},
}};
// Capital letters: A to YA lie 0x20 below their small forms, YO 0x50 below.
constexpr char32_t kCyrillicCapitalA = 0x0410, kCyrillicCapitalYa = 0x042F;
constexpr char32_t kCyrillicCapitalYo = 0x0401;
constexpr char32_t kCyrillicCaseStep = 0x20, kCyrillicYoCaseStep = 0x50;

// The US-layout character of the key that types c, or 0 when no key of the two layouts does.
char32_t UsKeyOf(char32_t c) {
  if (c < 0x80) return c;
  if (c >= kCyrillicCapitalA && c <= kCyrillicCapitalYa) c += kCyrillicCaseStep;
  if (c == kCyrillicCapitalYo) c += kCyrillicYoCaseStep;
  for (const LayoutRun& run : kRussianLayout) {
    const std::size_t at = run.letters.find(c);
    if (at != std::u32string_view::npos) return static_cast<unsigned char>(run.us_keys[at]);
  }
  return 0;
}

std::optional<Keystroke> CtrlCharacter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    return CharacterKey(static_cast<std::uint8_t>(c & 0x1F));
  }
  switch (c) {
    case '@':
    case '2':
      return ExtendedKey(pc_scan::kCtrl2);
    case ' ':
      return CharacterKey(' ');  // Ctrl-Space types a blank on a PC
    case '[':
      return CharacterKey(pc_char::kEsc);
    case '\\':
      return CharacterKey(pc_char::kCtrlBackslash);
    case ']':
      return CharacterKey(pc_char::kCtrlRightBracket);
    case '^':
    case '6':
      return CharacterKey(pc_char::kCtrl6);
    case '_':
    case '-':
      return CharacterKey(pc_char::kCtrlMinus);
    case kTabCode:
      return ExtendedKey(pc_scan::kCtrlTab, true);
    case kEnterCode:
      return CharacterKey(pc_char::kCtrlEnter);
    case kBackspaceCode:
    case kDelCode:
      return Keystroke{KeyKind::kKey, pc_char::kCtrlBackspace, pc_scan::kBackspace, false};
    case kEscCode:
      return CharacterKey(pc_char::kEsc);
    default:
      return std::nullopt;  // no keystroke on a PC
  }
}

std::optional<Keystroke> PlainCharacter(char32_t c, int modifiers) {
  if (c == 0x00) return ExtendedKey(pc_scan::kCtrl2);
  if (c == kBackspaceCode || c == kDelCode) {
    return Keystroke{KeyKind::kKey, pc_char::kBackspace, pc_scan::kBackspace, false};
  }
  if (c == kTabCode && (modifiers & kShift)) return RowKeystroke(kKeyRows[kShiftTabRow], 0);
  if (c < 0x80) return CharacterKey(static_cast<std::uint8_t>(c));
  std::optional<std::uint8_t> byte = Cp866FromUnicode(c);
  if (!byte) return std::nullopt;  // code page 866 has no such character
  return CharacterKey(*byte);
}

std::optional<Keystroke> ToKeystroke(const Key& key) {
  int modifiers = key.modifiers;
  if (modifiers & kMeta) modifiers |= kAlt;
  if (key.row >= 0) return RowKeystroke(kKeyRows[static_cast<std::size_t>(key.row)], modifiers);
  if (modifiers & kAlt) {
    // Alt with the key that types the character; a character on no key is no keystroke.
    const char32_t us_key = UsKeyOf(key.character);
    if (us_key == 0) return std::nullopt;
    return AltCharacter(us_key);
  }
  if (key.character >= 0x80) return PlainCharacter(key.character, 0);
  if (modifiers & kCtrl) return CtrlCharacter(key.character);
  return PlainCharacter(key.character, modifiers);
}

// One step of decoding: the bytes it takes from the front, and the key they make (none for
// bytes that make no key: an unknown sequence, a broken UTF-8 character).
struct Step {
  std::size_t length = 0;
  std::optional<Key> key;
};

std::optional<Key> CharacterOf(char32_t c, int modifiers = 0) { return Key{-1, c, modifiers}; }

// The xterm modifier parameter: absent is none, 1 to 16 a set of modifiers.
std::optional<int> ModifiersOf(int parameter) {
  if (parameter <= 0) return 0;
  if (parameter > 16) return std::nullopt;
  return parameter - 1;
}

std::optional<Key> RowKey(int row, int modifier_parameter) {
  if (row < 0) return std::nullopt;
  std::optional<int> modifiers = ModifiersOf(modifier_parameter);
  if (!modifiers) return std::nullopt;
  return Key{row, 0, *modifiers};
}

int RowOfFinal(char final, bool ss3) {
  for (std::size_t i = 0; i < kKeyRows.size(); ++i) {
    char expected = ss3 ? kKeyRows[i].ss3_final : kKeyRows[i].csi_final;
    if (expected != 0 && expected == final) return static_cast<int>(i);
  }
  return -1;
}

int RowOfTilde(int number) {
  for (std::size_t i = 0; i < kKeyRows.size(); ++i) {
    if (number > 0 && (kKeyRows[i].tilde == number || kKeyRows[i].tilde_alias == number)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Parameters "n;m;c" of a control sequence; absent ones are 0. Nothing for private ones.
std::optional<std::vector<int>> Parameters(std::string_view text) {
  std::vector<int> values(1, 0);
  for (char c : text) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (values.back() > 0x10FFFF) return std::nullopt;
      values.back() = values.back() * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return values;
}

int At(const std::vector<int>& values, std::size_t i) { return i < values.size() ? values[i] : 0; }

std::optional<Key> CsiKey(std::string_view parameters, char final) {
  std::optional<std::vector<int>> values = Parameters(parameters);
  if (!values) return std::nullopt;
  if (final == '~') {
    if (At(*values, 0) == kModifyOtherKeysTilde) {
      std::optional<int> modifiers = ModifiersOf(At(*values, 1));
      if (!modifiers) return std::nullopt;
      return CharacterOf(static_cast<char32_t>(At(*values, 2)), *modifiers);
    }
    return RowKey(RowOfTilde(At(*values, 0)), At(*values, 1));
  }
  if (final == 'u') {
    std::optional<int> modifiers = ModifiersOf(At(*values, 1));
    if (!modifiers) return std::nullopt;
    return CharacterOf(static_cast<char32_t>(At(*values, 0)), *modifiers);
  }
  return RowKey(RowOfFinal(final, false), At(*values, 1));
}

bool IsParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// After ESC [: parameters, intermediates, a final byte. A byte that belongs to no sequence
// ends it unknown, and is decoded afresh.
std::optional<Step> ParseCsi(std::string_view in, std::size_t start) {
  if (start < in.size() && in[start] == kConsoleFunctionMark) {
    if (start + 1 == in.size()) return std::nullopt;
    if (!IsFinalByte(static_cast<unsigned char>(in[start + 1]))) {
      return Step{start + 1, std::nullopt};
    }
    auto n = static_cast<std::size_t>(static_cast<unsigned char>(in[start + 1]) -
                                      static_cast<unsigned char>(kConsoleFirstFinal));
    if (n >= kConsoleFunctionKeys) return Step{start + 2, std::nullopt};
    return Step{start + 2, Key{static_cast<int>(kF1Row + n), 0, 0}};
  }
  std::size_t i = start;
  while (i < in.size() && IsParameterByte(static_cast<unsigned char>(in[i]))) ++i;
  std::size_t parameters_end = i;
  while (i < in.size() && IsIntermediateByte(static_cast<unsigned char>(in[i]))) ++i;
  if (i == in.size()) return std::nullopt;
  if (!IsFinalByte(static_cast<unsigned char>(in[i]))) return Step{i, std::nullopt};
  if (parameters_end != i) return Step{i + 1, std::nullopt};  // intermediates: no key of ours
  return Step{i + 1, CsiKey(in.substr(start, parameters_end - start), in[i])};
}

// After ESC O: an optional modifier (old xterm: ESC O 5 A), then the final byte.
std::optional<Step> ParseSs3(std::string_view in, std::size_t start) {
  std::size_t i = start;
  int modifier = 0;
  while (i < in.size() && in[i] >= '0' && in[i] <= '9' && i - start < 2) {
    modifier = modifier * 10 + (in[i] - '0');
    ++i;
  }
  if (i == in.size()) return std::nullopt;
  if (!IsFinalByte(static_cast<unsigned char>(in[i]))) return Step{i, std::nullopt};
  return Step{i + 1, RowKey(RowOfFinal(in[i], true), modifier)};
}

// A UTF-8 character from its first byte. A broken one drops its first byte only.
std::optional<Step> ParseUtf8(std::string_view in, bool timed_out) {
  const Utf8Character character = DecodeUtf8(in);
  switch (character.result) {
    case Utf8Result::kCharacter:
      return Step{character.length, CharacterOf(character.code_point)};
    case Utf8Result::kIncomplete:
      if (timed_out) return Step{in.size(), std::nullopt};
      return std::nullopt;
    case Utf8Result::kInvalid:
      break;
  }
  return Step{1, std::nullopt};
}

// Decodes one key from the front of in; nothing when more bytes are needed (never when the
// escape timeout has passed: the bytes are then taken as they stand).
std::optional<Step> Parse(std::string_view in, bool timed_out) {
  unsigned char first = static_cast<unsigned char>(in[0]);
  if (first >= 0x80) return ParseUtf8(in, timed_out);
  if (first != kEsc) return Step{1, CharacterOf(first)};

  if (in.size() == 1) {
    if (timed_out) return Step{1, CharacterOf(kEscCode)};  // a lone ESC is the Esc key
    return std::nullopt;
  }
  if (in[1] == '[' || in[1] == 'O') {
    std::optional<Step> sequence = in[1] == '[' ? ParseCsi(in, 2) : ParseSs3(in, 2);
    if (sequence) return sequence;
    if (!timed_out) return std::nullopt;
    // ESC [ or ESC O alone is Alt with that key; a sequence cut short after it is dropped.
    if (in.size() == 2) return Step{2, CharacterOf(static_cast<unsigned char>(in[1]), kAlt)};
    return Step{in.size(), std::nullopt};
  }
  // ESC and then a key: Alt with that key.
  std::optional<Step> inner = Parse(in.substr(1), timed_out);
  if (!inner) return std::nullopt;
  if (!inner->key) return Step{1 + inner->length, std::nullopt};
  // Every key alike, a Cyrillic letter too (what a terminal on a Russian layout sends for Alt
  // with it): ToKeystroke finds the key that types it.
  Key key = *inner->key;
  key.modifiers |= kAlt;
  return Step{1 + inner->length, key};
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::deque<Keystroke>& keys) {
  held_.append(bytes);
  Decode(false, keys);
}

void KeyDecoder::EscapeTimeoutPassed(std::deque<Keystroke>& keys) { Decode(true, keys); }

void KeyDecoder::Decode(bool timed_out, std::deque<Keystroke>& keys) {
  std::string_view rest = held_;
  std::size_t taken = 0;
  while (taken < rest.size()) {
    std::optional<Step> step = Parse(rest.substr(taken), timed_out);
    if (!step) break;
    if (step->key) {
      if (std::optional<Keystroke> keystroke = ToKeystroke(*step->key)) keys.push_back(*keystroke);
    }
    taken += step->length;
  }
  held_.erase(0, taken);
  if (held_.size() > kMaxHeldBytes) held_.clear();
}

}  // namespace veltrano
