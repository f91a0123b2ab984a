#include "platform/key_decoder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/cp866.h"

namespace veltrano {
namespace {

constexpr char kEsc = 0x1B;
constexpr char32_t kEscCode = 0x1B;
constexpr char32_t kBackspaceCode = 0x08;
constexpr char32_t kTabCode = 0x09;
constexpr char32_t kEnterCode = 0x0D;
constexpr char32_t kDelCode = 0x7F;
constexpr std::uint8_t kBackspaceScan = 0x0E;
constexpr std::uint8_t kCtrl2Scan = 0x03;  // Ctrl-2 (Ctrl-@): 0x00 0x03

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

constexpr std::array<KeyRow, 23> kKeyRows = {{
    {'A', 'A', 0, 0, S(0x48), S(0x48), X(0x8D), X(0x98)},   // Up
    {'B', 'B', 0, 0, S(0x50), S(0x50), X(0x91), X(0xA0)},   // Down
    {'C', 'C', 0, 0, S(0x4D), S(0x4D), S(0x74), X(0x9D)},   // Right
    {'D', 'D', 0, 0, S(0x4B), S(0x4B), S(0x73), X(0x9B)},   // Left
    {'H', 'H', 1, 7, S(0x47), S(0x47), S(0x77), X(0x97)},   // Home
    {'F', 'F', 4, 8, S(0x4F), S(0x4F), S(0x75), X(0x9F)},   // End
    {0, 0, 2, 0, S(0x52), S(0x52), X(0x92), X(0xA2)},       // Insert
    {0, 0, 3, 0, S(0x53), S(0x53), X(0x93), X(0xA3)},       // Delete
    {0, 0, 5, 0, S(0x49), S(0x49), S(0x84), X(0x99)},       // Page Up
    {0, 0, 6, 0, S(0x51), S(0x51), S(0x76), X(0xA1)},       // Page Down
    {'P', 'P', 11, 0, S(0x3B), S(0x54), S(0x5E), S(0x68)},  // F1
    {'Q', 'Q', 12, 0, S(0x3C), S(0x55), S(0x5F), S(0x69)},  // F2
    {'R', 'R', 13, 0, S(0x3D), S(0x56), S(0x60), S(0x6A)},  // F3
    {'S', 'S', 14, 0, S(0x3E), S(0x57), S(0x61), S(0x6B)},  // F4
    {0, 0, 15, 0, S(0x3F), S(0x58), S(0x62), S(0x6C)},      // F5
    {0, 0, 17, 0, S(0x40), S(0x59), S(0x63), S(0x6D)},      // F6
    {0, 0, 18, 0, S(0x41), S(0x5A), S(0x64), S(0x6E)},      // F7
    {0, 0, 19, 0, S(0x42), S(0x5B), S(0x65), S(0x6F)},      // F8
    {0, 0, 20, 0, S(0x43), S(0x5C), S(0x66), S(0x70)},      // F9
    {0, 0, 21, 0, S(0x44), S(0x5D), S(0x67), S(0x71)},      // F10
    {0, 0, 23, 0, S(0x85), S(0x87), S(0x89), S(0x8B)},      // F11
    {0, 0, 24, 0, S(0x86), S(0x88), S(0x8A), S(0x8C)},      // F12
    {'Z', 0, 0, 0, S(0x0F), S(0x0F), X(0x94), X(0xA5)},     // Shift-Tab (the key is Tab)
}};
constexpr std::size_t kShiftTabRow = 22;
static_assert(kKeyRows[kShiftTabRow].csi_final == 'Z');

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
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\", "|", 0x2B},
    {"zxcvbnm,./", "ZXCVBNM<>?", 0x2C},
}};
constexpr std::uint8_t kFirstDigitScan = 0x02;  // 1
constexpr std::uint8_t kEqualsScan = 0x0D;      // =
constexpr std::uint8_t kAltDigitOffset = 0x76;  // Alt-1 is 0x78 ... Alt-= is 0x83
constexpr std::uint8_t kAltEnterScan = 0x1C;    // extended only
constexpr std::uint8_t kAltEscScan = 0x01;      // extended only
constexpr std::uint8_t kAltTabScan = 0xA5;      // extended only
constexpr std::uint8_t kCtrlTabScan = 0x94;     // extended only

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
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
         (scan >= 0x2C && scan <= 0x32);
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
      return ExtendedKey(kAltEnterScan, true);
    case kEscCode:
      return ExtendedKey(kAltEscScan, true);
    case kBackspaceCode:
    case kDelCode:
      return ExtendedKey(kBackspaceScan, true);
    case kTabCode:
      return ExtendedKey(kAltTabScan, true);
    case ' ':
      return CharacterKey(' ');  // Alt-Space types a blank on a PC
    default:
      break;
  }
  if (c >= 0x01 && c <= 0x1A) c += 0x60;  // Ctrl-Alt-letter: Alt takes precedence
  std::uint8_t scan = KeyScan(c);
  if (scan == 0) return std::nullopt;
  if (IsLetterScan(scan)) return ExtendedKey(scan);
  if (scan >= kFirstDigitScan && scan <= kEqualsScan) {
    return ExtendedKey(static_cast<std::uint8_t>(scan + kAltDigitOffset));
  }
  return ExtendedKey(scan, true);  // Alt with other punctuation
}

std::optional<Keystroke> CtrlCharacter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    return CharacterKey(static_cast<std::uint8_t>(c & 0x1F));
  }
  switch (c) {
    case '@':
    case '2':
    case ' ':
      return ExtendedKey(kCtrl2Scan);
    case '[':
      return CharacterKey(0x1B);
    case '\\':
      return CharacterKey(0x1C);
    case ']':
      return CharacterKey(0x1D);
    case '^':
    case '6':
      return CharacterKey(0x1E);
    case '_':
    case '-':
      return CharacterKey(0x1F);
    case kTabCode:
      return ExtendedKey(kCtrlTabScan, true);
    case kEnterCode:
      return CharacterKey(0x0A);
    case kBackspaceCode:
    case kDelCode:
      return Keystroke{KeyKind::kKey, 0x7F, kBackspaceScan, false};
    case kEscCode:
      return CharacterKey(0x1B);
    default:
      return std::nullopt;  // no keystroke on a PC
  }
}

std::optional<Keystroke> PlainCharacter(char32_t c, int modifiers) {
  if (c == 0x00) return ExtendedKey(kCtrl2Scan);
  if (c == kBackspaceCode || c == kDelCode) {
    return Keystroke{KeyKind::kKey, 0x08, kBackspaceScan, false};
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
  if (key.character >= 0x80) return PlainCharacter(key.character, 0);
  if (modifiers & kAlt) return AltCharacter(key.character);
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
  unsigned char lead = static_cast<unsigned char>(in[0]);
  std::size_t length = 0;
  char32_t code_point = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return Step{1, std::nullopt};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == in.size()) {
      if (timed_out) return Step{in.size(), std::nullopt};
      return std::nullopt;
    }
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < low || c > high) return Step{1, std::nullopt};
    low = 0x80;
    high = 0xBF;
    code_point = (code_point << 6) | (c & 0x3F);
  }
  return Step{length, CharacterOf(code_point)};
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
  if (inner->key->row < 0 && inner->key->character >= 0x80) {
    // No Alt form is known for a key that types a character outside ASCII: the ESC is the Esc
    // key, and the character comes after it.
    return Step{1, CharacterOf(kEscCode)};
  }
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
