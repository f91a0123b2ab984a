// SPDX-License-Identifier: GPL-3.0-or-later
// The three signalling systems: the 48 stored lines, their construction and the titles.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "systems/code_table.h"

namespace veltrano {
namespace {

// The meaning of every LineCode under each system; empty where the pattern has none.
struct Meanings {
  LineCode code;
  const char* system[3];
};
constexpr Meanings kMeanings[kCodeCount] = {
    {0, {"", "B OR PATH BUSY / B CLEAR", "B OR PATH BUSY"}},
    {1, {"CLEAR FORWARD", "SEIZURE", "SEIZURE"}},
    {2, {"IDLE / RELEASE GUARD", "B ANSWER (ANI)", "SUBSCR B FREE / STOP RINGING / B CLEAR"}},
    {3, {"BLOCKING / CLEAR FORWARD", "SEIZURE ACK", "SEIZURE ACK / B ANSWER"}},
    {4, {"", "CLEAR FORWARD", "CLEAR FORWARD"}},
    {5, {"", "IDLE / CLEAR FORWARD / RELEASE GUARD", "IDLE / CLEAR FORWARD"}},
    {6, {"", "CLEAR FORWARD", "CLEAR FORWARD"}},
    {7, {"", "BLOCKING / CLEAR FORWARD", "BLOCKING / CLEAR FORWARD"}},
    {8, {"METERING / CHARGING PULSE", "B OR PATH BUSY / A CLEAR / B CLEAR", "FORCED REL OF B"}},
    {9, {"ANSWER", "", ""}},
    {10, {"SEIZURE", "A CLEAR", "SEND RINGING"}},
    {11, {"SEIZURE ACK / CLEAR BACK", "DECADIC PULSE", "DECADIC PULSE / B ANSWER"}},
    {12, {"", "", ""}},
    {13, {"", "", ""}},
    {14, {"", "", ""}},
    {15, {"", "", ""}},
};

// The pair of signalling bits as a line shows it, "a-b".
std::string Pair(int a, int b) { return std::to_string(a) + "-" + std::to_string(b); }

TEST(CodeTables, EveryStoredLineFollowsTheConstructionRule) {
  const auto lines = AllCodeTableLines();
  ASSERT_EQ(lines.size(), 48u);
  for (SignallingType type = 1; type <= 3; ++type) {
    const CodeTable table = LoadCodeTable(type);
    for (const Meanings& row : kMeanings) {
      SCOPED_TRACE(testing::Message() << "system " << type << ", LineCode " << row.code);
      // LineCode bit 3 stands for forward a, inverted; bits 2, 1, 0 for forward b, backward a
      // and backward b as they are.
      const int forward_a = 1 - ((row.code >> 3) & 1);
      std::string expected = std::string(11, ' ') + Pair(forward_a, (row.code >> 2) & 1) +
                             std::string(3, ' ') + Pair((row.code >> 1) & 1, row.code & 1);
      const std::string_view meaning = row.system[type - 1];
      if (!meaning.empty()) expected += std::string(7, ' ') + std::string(meaning);
      EXPECT_EQ(table[row.code], expected);
      // One sequence: system t's table is lines 16(t-1) to 16t-1.
      EXPECT_EQ(lines[(type - 1) * kCodeCount + row.code].data(), table[row.code].data());
      EXPECT_GE(table[row.code].size(), 20u);
      EXPECT_LE(table[row.code].size(), 65u);
      EXPECT_NE(table[row.code].back(), ' ');
    }
  }
}

TEST(CodeTables, WholeLinesAsTheOperatorSeesThem) {
  EXPECT_EQ(LoadCodeTable(1)[2], "           1-0   1-0       IDLE / RELEASE GUARD");
  EXPECT_EQ(LoadCodeTable(3)[2],
            "           1-0   1-0       SUBSCR B FREE / STOP RINGING / B CLEAR");
  for (SignallingType type = 1; type <= 3; ++type) {
    EXPECT_EQ(LoadCodeTable(type)[13], "           0-1   0-1");
  }
  // The lengths that decide whether a line fits after the time and the interval on the screen.
  EXPECT_EQ(LoadCodeTable(2)[8].size(), 61u);
  EXPECT_EQ(LoadCodeTable(2)[5].size(), 63u);
  EXPECT_EQ(LoadCodeTable(3)[2].size(), 65u);
}

TEST(CodeTables, ForwardAIsTheInvertedPortBit) {
  // Status bit 7 set (the port's inverted BUSY input) is LineCode 8: forward a reads 0.
  constexpr std::uint8_t kBusyBit = 0x80;
  EXPECT_EQ(kBusyBit / kCodeCount, 8);
  EXPECT_EQ(LoadCodeTable(1)[8].substr(11, 9), "0-0   0-0");
  EXPECT_EQ(LoadCodeTable(1)[0].substr(11, 9), "1-0   0-0");
  // The other three bits are not inverted.
  EXPECT_EQ(LoadCodeTable(1)[0x40 / kCodeCount].substr(11, 9), "1-1   0-0");
  EXPECT_EQ(LoadCodeTable(1)[0x20 / kCodeCount].substr(11, 9), "1-0   1-0");
  EXPECT_EQ(LoadCodeTable(1)[0x10 / kCodeCount].substr(11, 9), "1-0   0-1");
}

TEST(CodeTables, Titles) {
  EXPECT_EQ(Title(1), "R2_DIGITAL_INTNAT / PABX");
  EXPECT_EQ(Title(2), " CL, OCL (2bit)");
  EXPECT_EQ(Title(3), "   TCL (2bit)");
}

TEST(CodeTables, OnlyOneToThreeAreSignallingTypes) {
  for (int answer : {0, 4, -1, 32767, -32768}) EXPECT_FALSE(IsSignallingType(answer)) << answer;
  for (int answer : {1, 2, 3}) EXPECT_TRUE(IsSignallingType(answer)) << answer;
}

}  // namespace
}  // namespace veltrano
