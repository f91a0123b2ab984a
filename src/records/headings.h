// The three heading lines that open the screen display and the LogFile (an empty fourth line
// follows them), in code page 866 bytes with the Russian in the comment above each. Their blanks
// put "Время:" over the time, "Интервал:" and "(сек.)" over the interval, the two "a-b" over the
// forward and backward bit pairs of a code-table line, and "Сигнализация:" where its meaning
// begins.
#pragma once

#include <string_view>

namespace veltrano {

inline constexpr std::string_view kHeading1 = "                             Ch.1   Ch.2";

// " Время:     Интервал:      Forward Backward   Сигнализация:"
inline constexpr std::string_view kHeading2 =
    " \x82\xE0\xA5\xAC\xEF:     \x88\xAD\xE2\xA5\xE0\xA2\xA0\xAB:      Forward Backward   "
    "\x91\xA8\xA3\xAD\xA0\xAB\xA8\xA7\xA0\xE6\xA8\xEF:";

// "             (сек.)    Код:   a-b   a-b     " (the title of the signalling system follows)
inline constexpr std::string_view kHeading3 =
    "             (\xE1\xA5\xAA.)    \x8A\xAE\xA4:   a-b   a-b     ";

static_assert(kHeading1.size() == 40 && kHeading2.size() == 59 && kHeading3.size() == 44);

}  // namespace veltrano
