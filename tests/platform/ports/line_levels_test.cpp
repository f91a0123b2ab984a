// SPDX-License-Identifier: GPL-3.0-or-later
// The status byte of four separate lines, read back through the code tables: whatever levels
// stand on the lines, the record shows them as the forward and backward a-b pairs.
#include "platform/ports/line_levels.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "systems/code_table.h"

namespace veltrano {
namespace {

struct Combination {
  LineLevels levels;
  std::uint8_t byte;
  std::string_view pairs;  // forward a-b, three blanks, backward a-b, as a code-table line shows
};

constexpr bool H = true;
constexpr bool L = false;

constexpr Combination kCombinations[] = {
    {{L, L, L, L}, 0x80, "0-0   0-0"}, {{L, L, L, H}, 0x90, "0-0   0-1"},
    {{L, L, H, L}, 0xA0, "0-0   1-0"}, {{L, L, H, H}, 0xB0, "0-0   1-1"},
    {{L, H, L, L}, 0xC0, "0-1   0-0"}, {{L, H, L, H}, 0xD0, "0-1   0-1"},
    {{L, H, H, L}, 0xE0, "0-1   1-0"}, {{L, H, H, H}, 0xF0, "0-1   1-1"},
    {{H, L, L, L}, 0x00, "1-0   0-0"}, {{H, L, L, H}, 0x10, "1-0   0-1"},
    {{H, L, H, L}, 0x20, "1-0   1-0"}, {{H, L, H, H}, 0x30, "1-0   1-1"},
    {{H, H, L, L}, 0x40, "1-1   0-0"}, {{H, H, L, H}, 0x50, "1-1   0-1"},
    {{H, H, H, L}, 0x60, "1-1   1-0"}, {{H, H, H, H}, 0x70, "1-1   1-1"},
};

void PrintTo(const Combination& c, std::ostream* out) { *out << c.pairs; }

// Where the pairs stand in every code-table line: after 11 blanks.
constexpr std::size_t kPairsColumn = 11;

class LineLevelsTest : public testing::TestWithParam<Combination> {};

TEST_P(LineLevelsTest, ByteIsThePortsAndNamesTheLevelsInEveryTable) {
  const Combination& c = GetParam();
  std::uint8_t byte = ComposeStatusByte(c.levels);
  EXPECT_EQ(byte, c.byte);
  EXPECT_EQ(byte & 0x0F, 0);

  LineCode code = byte / kCodeCount;
  for (SignallingType type = kFirstSignallingType; type <= kLastSignallingType; ++type) {
    std::string_view line = LoadCodeTable(type)[code];
    ASSERT_GE(line.size(), kPairsColumn + c.pairs.size()) << "system " << type << " code " << code;
    EXPECT_EQ(line.substr(kPairsColumn, c.pairs.size()), c.pairs)
        << "system " << type << " code " << code;
  }
}

INSTANTIATE_TEST_SUITE_P(AllSixteen, LineLevelsTest, testing::ValuesIn(kCombinations),
                         [](const testing::TestParamInfo<Combination>& test_info) {
                           std::string name = "F";
                           name += test_info.param.pairs.substr(0, 3);
                           name += "B";
                           name += test_info.param.pairs.substr(6, 3);
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace veltrano
