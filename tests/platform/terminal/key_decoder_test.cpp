// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/terminal/keystroke_print.h"

namespace veltrano {

namespace {

// Feeds KeyDecoder the bytes a terminal sends and compares the keystrokes that come out with codes
// written out by hand. Most of the checks are rows of one table, giving the reads, whether the
// escape timeout passes, the expected keys and whether bytes are still held; a single test walks
// it. The other tests run over whole ranges of single bytes and over a reset in mid-sequence. In
// each test the keys collect in a deque that the test owns, and the timeout comes only when the
// test calls for it, so no row depends on real time.
Keystroke Char(std::uint8_t c) { return CharacterKey(c); }
Keystroke Scan(std::uint8_t scan) { return ExtendedKey(scan); }
// Sets the flag that the "extended only" rows of the table expect: Up is Scan(0x48), but Ctrl-Up
// is Ext(0x8D).
Keystroke Ext(std::uint8_t scan) { return ExtendedKey(scan, true); }
// Written out in full because it carries both a character and a scan code. The bytes 0x7F and 0x08
// must both give this key, while Alt-Backspace keeps only the scan code, as Ext(0x0E).
const Keystroke kBackspace{KeyKind::kKey, 0x08, 0x0E, false};

// Rows are filled in by position, so a new field belongs at the end with a default, as
// holding_after has; anywhere else it would shift the values of the existing rows.
struct DecodeCase {
  const char* what;
  std::vector<std::string> chunks;  // fed one after the other
  bool timeout_at_end;              // the escape timeout passes after the last chunk
  // The keys of all chunks together, in order. An empty list is a real expectation: nothing may
  // come out, as for a sequence cut short.
  std::vector<Keystroke> keys;
  // Looked at after the timeout if the row has one, so a row that leaves this out also demands
  // that the decoder has let go of every byte.
  bool holding_after = false;
};

// The explicit size keeps a NUL byte: Bytes("\0", 1) is a string of one byte, where a string built
// from the bare literal would end at the NUL and be empty.
std::string Bytes(const char* text, std::size_t size) { return std::string(text, size); }

// A literal is split where a hex digit follows a hex escape: "\x1b" "a" is two bytes, but "\x1ba"
// would be read as one escape. A trailing x in a row of dropped input shows that decoding resumes
// right after it. The modifier parameter is one plus Shift 1, Alt 2 and Ctrl 4: in ESC [ 1 ; 7 Q,
// 7 - 1 = 6 is Ctrl with Alt, and the row expects the Alt code of F2, 0x69.
const DecodeCase kCases[] = {
    // Characters.
    {"letter", {"a"}, false, {Char('a')}},
    {"Enter is CR", {"\r"}, false, {Char(0x0D)}},
    {"Tab", {"\t"}, false, {Char(0x09)}},
    {"Ctrl-C is a plain byte", {"\x03"}, false, {Char(0x03)}},
    {"DEL is Backspace", {"\x7f"}, false, {kBackspace}},
    {"BS is Backspace", {"\x08"}, false, {kBackspace}},
    {"Ctrl-2 (NUL) has no character", {Bytes("\0", 1)}, false, {Scan(0x03)}},
    {"Cyrillic letter in UTF-8", {"й"}, false, {Char(0xA9)}},
    {"capital Yo", {"Ё"}, false, {Char(0xF0)}},
    {"numero sign", {"№"}, false, {Char(0xFC)}},
    {"a character without CP866 byte is dropped", {"€x"}, false, {Char('x')}},
    {"a broken UTF-8 lead byte is dropped", {"\xd0x"}, false, {Char('x')}},
    {"an invalid byte is dropped",
     {"\xff"
      "b"},
     false,
     {Char('b')}},
    {"UTF-8 split across reads", {"\xd0", "\xb9"}, false, {Char(0xA9)}},
    {"several keys in one read",
     {"ab\x1b[Ac"},
     false,
     {Char('a'), Char('b'), Scan(0x48), Char('c')}},

    // Function keys, in their VT220 and xterm forms, with modifiers.
    {"F1 SS3", {"\x1bOP"}, false, {Scan(0x3B)}},
    {"F1 VT220", {"\x1b[11~"}, false, {Scan(0x3B)}},
    {"F4 SS3", {"\x1bOS"}, false, {Scan(0x3E)}},
    {"Shift-F1", {"\x1b[1;2P"}, false, {Scan(0x54)}},
    {"Ctrl-F1", {"\x1b[1;5P"}, false, {Scan(0x5E)}},
    {"Alt-F1", {"\x1b[1;3P"}, false, {Scan(0x68)}},
    {"Shift-F3 old xterm SS3 modifier", {"\x1bO2R"}, false, {Scan(0x56)}},
    {"F5", {"\x1b[15~"}, false, {Scan(0x3F)}},
    {"Shift-F5", {"\x1b[15;2~"}, false, {Scan(0x58)}},
    {"F6", {"\x1b[17~"}, false, {Scan(0x40)}},
    {"F10", {"\x1b[21~"}, false, {Scan(0x44)}},
    {"Ctrl-F10", {"\x1b[21;5~"}, false, {Scan(0x67)}},
    {"Alt-F10", {"\x1b[21;3~"}, false, {Scan(0x71)}},
    {"F11", {"\x1b[23~"}, false, {Scan(0x85)}},
    {"Shift-F11", {"\x1b[23;2~"}, false, {Scan(0x87)}},
    {"F12", {"\x1b[24~"}, false, {Scan(0x86)}},
    {"Ctrl-F12", {"\x1b[24;5~"}, false, {Scan(0x8A)}},
    {"Alt-F12", {"\x1b[24;3~"}, false, {Scan(0x8C)}},
    {"Ctrl-Alt-F2: Alt wins", {"\x1b[1;7Q"}, false, {Scan(0x69)}},
    {"F1 Linux console", {"\x1b[[A"}, false, {Scan(0x3B)}},
    {"F5 Linux console", {"\x1b[[E"}, false, {Scan(0x3F)}},
    {"Linux console sequence split across reads", {"\x1b[", "[", "C"}, false, {Scan(0x3D)}},
    {"an unknown ESC [ [ sequence is dropped whole", {"\x1b[[Fx"}, false, {Char('x')}},

    // The grey keys, in both cursor-key modes.
    {"Up", {"\x1b[A"}, false, {Scan(0x48)}},
    {"Up application mode", {"\x1bOA"}, false, {Scan(0x48)}},
    {"Down", {"\x1b[B"}, false, {Scan(0x50)}},
    {"Right application mode", {"\x1bOC"}, false, {Scan(0x4D)}},
    {"Left", {"\x1b[D"}, false, {Scan(0x4B)}},
    {"Shift-Up is Up", {"\x1b[1;2A"}, false, {Scan(0x48)}},
    {"Ctrl-Up is extended only", {"\x1b[1;5A"}, false, {Ext(0x8D)}},
    {"Ctrl-Down is extended only", {"\x1b[1;5B"}, false, {Ext(0x91)}},
    {"Ctrl-Left", {"\x1b[1;5D"}, false, {Scan(0x73)}},
    {"Ctrl-Right", {"\x1b[1;5C"}, false, {Scan(0x74)}},
    {"Alt-Up is extended only", {"\x1b[1;3A"}, false, {Ext(0x98)}},
    {"Home", {"\x1b[H"}, false, {Scan(0x47)}},
    {"Home application mode", {"\x1bOH"}, false, {Scan(0x47)}},
    {"Home VT220", {"\x1b[1~"}, false, {Scan(0x47)}},
    {"Home rxvt", {"\x1b[7~"}, false, {Scan(0x47)}},
    {"Ctrl-Home", {"\x1b[1;5H"}, false, {Scan(0x77)}},
    {"End", {"\x1b[F"}, false, {Scan(0x4F)}},
    {"End VT220", {"\x1b[4~"}, false, {Scan(0x4F)}},
    {"Ctrl-End", {"\x1b[1;5F"}, false, {Scan(0x75)}},
    {"Alt-End", {"\x1b[1;3F"}, false, {Ext(0x9F)}},
    {"Page Up", {"\x1b[5~"}, false, {Scan(0x49)}},
    {"Ctrl-Page Up", {"\x1b[5;5~"}, false, {Scan(0x84)}},
    {"Page Down", {"\x1b[6~"}, false, {Scan(0x51)}},
    {"Ctrl-Page Down", {"\x1b[6;5~"}, false, {Scan(0x76)}},
    {"Insert", {"\x1b[2~"}, false, {Scan(0x52)}},
    {"Ctrl-Insert is extended only", {"\x1b[2;5~"}, false, {Ext(0x92)}},
    {"Delete", {"\x1b[3~"}, false, {Scan(0x53)}},
    {"Shift-Delete is Delete", {"\x1b[3;2~"}, false, {Scan(0x53)}},
    {"Alt-Delete is extended only", {"\x1b[3;3~"}, false, {Ext(0xA3)}},
    {"Shift-Tab", {"\x1b[Z"}, false, {Scan(0x0F)}},

    // ESC before a key is Alt with it.
    {"Alt-q", {"\x1bq"}, false, {Scan(0x10)}},
    {"Alt-Q", {"\x1bQ"}, false, {Scan(0x10)}},
    {"Alt-a",
     {"\x1b"
      "a"},
     false,
     {Scan(0x1E)}},
    {"Alt-m", {"\x1bm"}, false, {Scan(0x32)}},
    {"Alt-1",
     {"\x1b"
      "1"},
     false,
     {Scan(0x78)}},
    {"Alt-0",
     {"\x1b"
      "0"},
     false,
     {Scan(0x81)}},
    {"Alt-minus", {"\x1b-"}, false, {Scan(0x82)}},
    {"Alt-equals", {"\x1b="}, false, {Scan(0x83)}},
    {"Alt-Shift-1 is Alt-1", {"\x1b!"}, false, {Scan(0x78)}},
    {"Alt-semicolon is extended only", {"\x1b;"}, false, {Ext(0x27)}},
    {"Alt-Enter is extended only", {"\x1b\r"}, false, {Ext(0x1C)}},
    {"Alt-Backspace is extended only", {"\x1b\x7f"}, false, {Ext(0x0E)}},
    {"Alt-Tab is extended only", {"\x1b\t"}, false, {Ext(0xA5)}},
    {"Alt-Space types a blank", {"\x1b "}, false, {Char(' ')}},
    {"ESC ESC-sequence is Alt with the key", {"\x1b\x1b[A"}, false, {Ext(0x98)}},
    {"ESC ESC O P is Alt-F1", {"\x1b\x1bOP"}, false, {Scan(0x68)}},
    // ESC before a Cyrillic letter (a terminal on the Russian layout) is Alt with the letter's
    // key: Alt-Q for й; Alt with the punctuation keys of х, ж, б, ё is extended only. A
    // character on no key is no keystroke, and neither is the ESC before it.
    {"Alt-й is Alt-Q", {"\x1bй"}, false, {Scan(0x10)}},
    {"Alt-Ф is Alt-A", {"\x1bФ"}, false, {Scan(0x1E)}},
    {"Alt-я is Alt-Z", {"\x1bя"}, false, {Scan(0x2C)}},
    {"Alt-ъ is Alt-]", {"\x1bъ"}, false, {Ext(0x1B)}},
    {"Alt-ж is Alt-semicolon", {"\x1bж"}, false, {Ext(0x27)}},
    {"Alt-Ю is Alt-period", {"\x1bЮ"}, false, {Ext(0x34)}},
    {"Alt-ё is Alt-backquote", {"\x1bё"}, false, {Ext(0x29)}},
    {"Alt-Ё is Alt-backquote", {"\x1bЁ"}, false, {Ext(0x29)}},
    {"Alt with a character on no key", {"\x1b№x"}, false, {Char('x')}},
    {"Alt-ж split across reads", {"\x1b", "\xd0", "\xb6"}, false, {Ext(0x27)}},
    {"Alt-ф CSI u", {"\x1b[1092;3u"}, false, {Scan(0x1E)}},

    // Character keys with modifiers in xterm's modifyOtherKeys and CSI u forms.
    {"Ctrl-Tab modifyOtherKeys", {"\x1b[27;5;9~"}, false, {Ext(0x94)}},
    {"Ctrl-Tab CSI u", {"\x1b[9;5u"}, false, {Ext(0x94)}},
    {"Ctrl-Enter CSI u", {"\x1b[13;5u"}, false, {Char(0x0A)}},
    {"Ctrl-Space CSI u types a blank", {"\x1b[32;5u"}, false, {Char(' ')}},
    {"Ctrl-2 CSI u", {"\x1b[50;5u"}, false, {Scan(0x03)}},
    {"Alt-x CSI u", {"\x1b[120;3u"}, false, {Scan(0x2D)}},

    // Sequences of no key are dropped whole.
    {"bracketed paste mark", {"\x1b[200~x"}, false, {Char('x')}},
    {"focus report", {"\x1b[Ix"}, false, {Char('x')}},
    {"private sequence", {"\x1b[?1;2cx"}, false, {Char('x')}},
    {"bad modifier", {"\x1b[1;99Ax"}, false, {Char('x')}},
    {"a control byte breaks a sequence off", {"\x1b[1\r"}, false, {Char(0x0D)}},

    // Sequences cut short, and the escape timeout.
    {"lone ESC waits", {"\x1b"}, false, {}, true},
    {"lone ESC is Esc after the timeout", {"\x1b"}, true, {Char(0x1B)}},
    {"sequence split across reads", {"\x1b", "[", "1;5", "C"}, false, {Scan(0x74)}},
    {"ESC [ alone is Alt-[", {"\x1b["}, true, {Ext(0x1A)}},
    {"ESC O alone is Alt-O", {"\x1bO"}, true, {Scan(0x18)}},
    {"sequence cut short is dropped", {"\x1b[1;"}, true, {}},
    {"ESC ESC is Alt-Esc", {"\x1b\x1b"}, true, {Ext(0x01)}},
    {"UTF-8 cut short is dropped", {"\xd0"}, true, {}},
    {"keys before a lone ESC come at once", {"ab\x1b"}, false, {Char('a'), Char('b')}, true},
    {"overlong sequence is dropped", {"\x1b[" + std::string(40, '1')}, false, {}},
};

TEST(KeyDecoderTest, DecodesEveryKeyOfTheTable) {
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new decoder for each row, since a row such as the lone ESC ends with bytes still held,
    // which would otherwise run into the next row's input.
    KeyDecoder decoder;
    std::deque<Keystroke> keys;
    for (const std::string& chunk : c.chunks) decoder.Feed(chunk, keys);
    // Comes after the last chunk, never between chunks: a timeout after the first chunk of "\x1b",
    // "[", "1;5", "C" would turn the ESC into a key of its own.
    if (c.timeout_at_end) decoder.EscapeTimeoutPassed(keys);
    // Copied into a vector because a deque does not compare with one.
    EXPECT_EQ(std::vector<Keystroke>(keys.begin(), keys.end()), c.keys);
    EXPECT_EQ(decoder.Holding(), c.holding_after);
  }
}

// The range stops before 0x7F, which is Backspace. One decoder serves the whole range, so a
// character that left something behind would upset the next.
TEST(KeyDecoderTest, EveryPrintableAsciiByteIsItsOwnCharacter) {
  KeyDecoder decoder;
  std::deque<Keystroke> keys;
  for (int c = 0x20; c < 0x7F; ++c) {
    decoder.Feed(std::string(1, static_cast<char>(c)), keys);
    // An assertion that ends the test, because front() on an empty deque is undefined. It also
    // shows that a printable byte needs no timeout to come out.
    ASSERT_EQ(keys.size(), 1u) << c;
    EXPECT_EQ(keys.front(), CharacterKey(static_cast<std::uint8_t>(c)));
    keys.clear();
  }
}

TEST(KeyDecoderTest, NoKeyComesOutAsTheBreakCombination) {
  // 0x00 0x00 is Ctrl-Break, which the key test discards: no typed byte may produce it.
  for (int c = 0; c < 0x100; ++c) {
    // Each byte value starts from an empty decoder; otherwise 0x1B or a UTF-8 lead byte would
    // combine with the value after it.
    KeyDecoder decoder;
    std::deque<Keystroke> keys;
    decoder.Feed(std::string(1, static_cast<char>(c)), keys);
    // Brings out what is still held, so that the key of a lone ESC is checked too.
    decoder.EscapeTimeoutPassed(keys);
    // May run zero times: 0xFF, for one, yields no key, and that passes.
    for (const Keystroke& key : keys) {
      // Only both codes being zero together is ruled out. The NUL byte comes closest, and the
      // table expects scan code 0x03 for it.
      EXPECT_FALSE(key.character == 0 && key.scan == 0) << c;
    }
  }
}

TEST(KeyDecoderTest, ResetForgetsHeldBytes) {
  KeyDecoder decoder;
  std::deque<Keystroke> keys;
  decoder.Feed("\x1b[1", keys);
  // Without held bytes the rest of the test would prove nothing about Reset.
  ASSERT_TRUE(decoder.Holding());
  decoder.Reset();
  // Had the bytes been kept, this would complete ESC [ 1 A, a cursor-key sequence, instead of
  // being a plain letter.
  decoder.Feed("A", keys);
  // Compares the whole list, so a key made from the forgotten bytes would fail the test as surely
  // as a missing A.
  EXPECT_EQ(std::vector<Keystroke>(keys.begin(), keys.end()),
            std::vector<Keystroke>{CharacterKey('A')});
}

}  // namespace
}  // namespace veltrano
