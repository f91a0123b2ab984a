// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/inputs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doubles/e1_streams.h"

namespace veltrano::analysis {
namespace {

namespace fs = std::filesystem;

class SpanInputsTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/veltrano-inputs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& octets) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(octets.data()),
               static_cast<std::streamsize>(octets.size()));
    return path.string();
  }
  fs::path folder_;
};

// A span's channel reads as a line of two wires a direction (its code of the a and b bits), and
// its changes carry every CAS bit of both directions to the analysis, c and d as sent.
TEST_F(SpanInputsTest, ChannelChangesCarryAllFourCasBits) {
  constexpr std::int64_t kFrames = 4 * 8000;
  const std::string forward =
      Write("f.raw",
            e1_streams::BuildDirection(e1_streams::DesignedCalls(), Direction::kForward, kFrames));
  const std::string backward =
      Write("b.raw",
            e1_streams::BuildDirection(e1_streams::DesignedCalls(), Direction::kBackward, kFrames));
  SpanInputs inputs = OpenSpanInputs(
      "e1raw:" + forward + "," + backward + ",start=2026-12-24T10:00:00,channel=1", "span", 1);
  ASSERT_EQ(inputs.channels.size(), 1u);
  int changes = 0;
  while (const std::optional<Change> change = inputs.channels[0]->Next()) {
    ++changes;
    const LineBits& bits = change->observed.line();
    EXPECT_EQ(change->observed.kind, Observation::Kind::kLineBits);
    EXPECT_EQ(bits.known, kCasAll);
    EXPECT_EQ(bits.forward & (kCasC | kCasD), e1_streams::kCdBits);
    EXPECT_EQ(bits.backward & (kCasC | kCasD), e1_streams::kCdBits);
    EXPECT_EQ(change->code, LineCodeOf(bits));
    EXPECT_EQ(change->time, change->observed.time);
  }
  EXPECT_GT(changes, 2);  // idle, the seizure and its acknowledgement at least
}

}  // namespace
}  // namespace veltrano::analysis
