// SPDX-License-Identifier: GPL-3.0-or-later
// The run's own texts, as the operator sees them: code page 866 bytes (the Russian of each is in
// the comment above it), with the folder and the extension of the log path, which the file-name
// question names too.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "systems/signalling_systems.h"

namespace veltrano {

// Put in front of and behind the operator's file name to make the log path.
inline constexpr std::string_view kLogFolder = "C:\\DECODE\\";
inline constexpr std::string_view kLogExtension = ".TXT";

namespace texts_detail {

// A text made at compile time from named parts, so that a text that shows a constant (the
// question shows the folder and the extension) carries that constant rather than a copy of it.
template <const std::string_view&... kParts>
struct Joined {
  static constexpr std::array<char, (kParts.size() + ...)> kBytes = [] {
    std::array<char, (kParts.size() + ...)> bytes{};
    std::size_t at = 0;
    ((kParts.copy(bytes.data() + at, kParts.size()), at += kParts.size()), ...);
    return bytes;
  }();
  static constexpr std::string_view kText{kBytes.data(), kBytes.size()};
};

// "Введите имя файла записи данных ("
inline constexpr std::string_view kFileNameQuestionHead =
    "\x82\xA2\xA5\xA4\xA8\xE2\xA5 \xA8\xAC\xEF \xE4\xA0\xA9\xAB\xA0 \xA7\xA0\xAF\xA8\xE1\xA8 "
    "\xA4\xA0\xAD\xAD\xEB\xE5 (";
inline constexpr std::string_view kAnyName = "*";
inline constexpr std::string_view kFileNameQuestionTail = ") :";

}  // namespace texts_detail

// "Введите имя файла записи данных (C:\DECODE\*.TXT) :"
inline constexpr std::string_view kFileNameQuestion =
    texts_detail::Joined<texts_detail::kFileNameQuestionHead, kLogFolder, texts_detail::kAnyName,
                         kLogExtension, texts_detail::kFileNameQuestionTail>::kText;

// The signalling-type menu. The names of the three systems begin in column 27 and the "- 1",
// "- 2", "- 3" in column 52; the third line is the question that AskInteger asks.
// "Введите тип сигнализации: R2_DIGITAL_INTNAT / PABX - 1;"
inline constexpr std::string_view kMenuLine1 =
    "\x82\xA2\xA5\xA4\xA8\xE2\xA5 \xE2\xA8\xAF \xE1\xA8\xA3\xAD\xA0\xAB\xA8\xA7\xA0\xE6\xA8\xA8: "
    "R2_DIGITAL_INTNAT / PABX - 1;";
inline constexpr std::string_view kMenuLine2 =
    "                          CL, OCL (2bit)           - 2;";
inline constexpr std::string_view kMenuQuestion =
    "                          TCL (2bit)               - 3. ";

// The menu offers the built-in systems, each by its title (systems/), the title's blanks aside,
// in column 27 of the line of its number: a title changed shows here or fails to compile.
namespace texts_detail {
inline constexpr std::size_t kMenuNameColumn = 26;  // from 0
constexpr bool MenuNamesTheSystems() {
  const std::array<std::string_view, kSignallingTypeCount> lines = {kMenuLine1, kMenuLine2,
                                                                    kMenuQuestion};
  for (SignallingType type = kFirstSignallingType; type <= kLastSignallingType; ++type) {
    std::string_view title = BuiltInSystem(type).title;
    title.remove_prefix(title.find_first_not_of(' '));
    const std::string_view line = lines[static_cast<std::size_t>(type - kFirstSignallingType)];
    if (line.substr(kMenuNameColumn, title.size()) != title) return false;
  }
  return true;
}
static_assert(MenuNamesTheSystems());
}  // namespace texts_detail

// "Недопустимый ввод. Повторите..."
inline constexpr std::string_view kInvalidMenuReply =
    "\x8D\xA5\xA4\xAE\xAF\xE3\xE1\xE2\xA8\xAC\xEB\xA9 \xA2\xA2\xAE\xA4. "
    "\x8F\xAE\xA2\xE2\xAE\xE0\xA8\xE2\xA5...";

// "Для завершения ввода нажмите любую клавишу..."
inline constexpr std::string_view kAnyKeyEndsNotice =
    "\x84\xAB\xEF \xA7\xA0\xA2\xA5\xE0\xE8\xA5\xAD\xA8\xEF \xA2\xA2\xAE\xA4\xA0 "
    "\xAD\xA0\xA6\xAC\xA8\xE2\xA5 \xAB\xEE\xA1\xE3\xEE \xAA\xAB\xA0\xA2\xA8\xE8\xE3...";

// "Обработка завершена."
inline constexpr std::string_view kClosingLine =
    "\x8E\xA1\xE0\xA0\xA1\xAE\xE2\xAA\xA0 \xA7\xA0\xA2\xA5\xE0\xE8\xA5\xAD\xA0.";

}  // namespace veltrano
