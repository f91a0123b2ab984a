// SPDX-License-Identifier: GPL-3.0-or-later
// The codes of the PC keyboard service, by name: the character codes of the control keys and the
// scan codes of the keys and combinations without a character (those come with character code
// 0). The key decoder produces them from what a terminal sends; the reply editor and the capture
// loop act on them.
#pragma once

#include <cstdint>

namespace veltrano {

// Character codes of the control keys. Ctrl with a letter gives the letter's place in the
// alphabet; Ctrl-[, Ctrl-\, Ctrl-], Ctrl-6 and Ctrl-minus give 27 to 31.
namespace pc_char {
inline constexpr std::uint8_t kCtrlA = 1, kCtrlB = 2, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5,
                              kCtrlF = 6, kCtrlG = 7, kCtrlH = 8, kCtrlI = 9, kCtrlJ = 10,
                              kCtrlK = 11, kCtrlL = 12, kCtrlM = 13, kCtrlN = 14, kCtrlO = 15,
                              kCtrlP = 16, kCtrlQ = 17, kCtrlR = 18, kCtrlS = 19, kCtrlT = 20,
                              kCtrlU = 21, kCtrlV = 22, kCtrlW = 23, kCtrlX = 24, kCtrlY = 25,
                              kCtrlZ = 26, kEsc = 27, kCtrlBackslash = 28, kCtrlRightBracket = 29,
                              kCtrl6 = 30, kCtrlMinus = 31;
// The keys whose character is a control code.
inline constexpr std::uint8_t kBackspace = kCtrlH;
inline constexpr std::uint8_t kTab = kCtrlI;
inline constexpr std::uint8_t kCtrlEnter = kCtrlJ;  // line feed
inline constexpr std::uint8_t kEnter = kCtrlM;      // carriage return
inline constexpr std::uint8_t kCtrlBackspace = 0x7F;
}  // namespace pc_char

// PC scan codes.
namespace pc_scan {
// With character code 0: the break combination Ctrl-Break.
inline constexpr std::uint8_t kCtrlBreak = 0x00;

// The keys themselves. Alt with a letter, and the combinations that only the extended keyboard
// service reports (Alt-Enter, Alt-Esc, Alt-Backspace), come with the key's own scan code.
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t k1 = 0x02, kEquals = 0x0D;  // 1 to 0, minus and equals
inline constexpr std::uint8_t kCtrl2 = 0x03;              // Ctrl-2 (Ctrl-@): the 2 key
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kShiftTab = kTab;
inline constexpr std::uint8_t kQ = 0x10, kP = 0x19;  // the letters of the top row
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kA = 0x1E, kL = 0x26;  // ... of the middle row
inline constexpr std::uint8_t kBackslash = 0x2B;
inline constexpr std::uint8_t kZ = 0x2C, kM = 0x32;  // ... of the bottom row
inline constexpr std::uint8_t kAltQ = kQ, kAltP = kP, kAltA = kA, kAltL = kL, kAltZ = kZ,
                              kAltM = kM;

// F1 to F10, plain and with Shift, Ctrl or Alt: ten consecutive codes from each first one.
inline constexpr std::uint8_t kF1 = 0x3B, kF10 = 0x44;
inline constexpr std::uint8_t kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68, kAltF10 = 0x71;
// F11 and F12, plain and with Shift, Ctrl or Alt.
inline constexpr std::uint8_t kF11 = 0x85, kF12 = 0x86, kShiftF11 = 0x87, kShiftF12 = 0x88,
                              kCtrlF11 = 0x89, kCtrlF12 = 0x8A, kAltF11 = 0x8B, kAltF12 = 0x8C;

// The grey keys (Shift gives the same codes).
inline constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                              kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
inline constexpr std::uint8_t kCtrlPrtSc = 0x72, kCtrlLeft = 0x73, kCtrlRight = 0x74,
                              kCtrlEnd = 0x75, kCtrlPgDn = 0x76, kCtrlHome = 0x77, kCtrlPgUp = 0x84;
// Alt with 1 to 0, minus and equals.
inline constexpr std::uint8_t kAlt1 = 0x78, kAltEquals = 0x83;

// Only the extended keyboard service reports these.
inline constexpr std::uint8_t kCtrlUp = 0x8D, kCtrlDown = 0x91, kCtrlIns = 0x92, kCtrlDel = 0x93,
                              kCtrlTab = 0x94;
inline constexpr std::uint8_t kAltHome = 0x97, kAltUp = 0x98, kAltPgUp = 0x99, kAltLeft = 0x9B,
                              kAltRight = 0x9D, kAltEnd = 0x9F, kAltDown = 0xA0, kAltPgDn = 0xA1,
                              kAltIns = 0xA2, kAltDel = 0xA3, kAltTab = 0xA5;
}  // namespace pc_scan

}  // namespace veltrano
