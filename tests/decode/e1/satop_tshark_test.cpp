// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's captures read by tshark, so that the generator and the decoder cannot share a
// misreading of RFC 4553: each packet's UDP port, sequence number, payload length and L bit as
// Wireshark's SAToP dissector reads them, against the design and against what libpcap and
// ParseSatopFrame read from the same file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "diagram/tools.h"
#include "doubles/e1_streams.h"
#include "decode/e1/satop.h"
#include "platform/capture/pcap_module.h"

namespace veltrano::e1 {
namespace {

namespace tools = diagram::testing;
using e1_streams::BuildDirection;

// One packet as each of the readers sees it; l is the L bit as 0 or 1, so that it can be read
// straight from tshark's text.
struct Row {
  int port;
  int sequence;
  int payload;
  int l;
  friend bool operator==(const Row&, const Row&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.port << "/" << row.sequence << "/" << row.payload << "/" << row.l;
  }
};

TEST(SatopCaptureTest, TsharkReadsTheGeneratedPacketsAsDesigned) {
  if (!tools::HaveTool("tshark")) GTEST_SKIP() << "tshark is not installed";
  const auto courses = e1_streams::DesignedCalls();
  // Only forward starts inside an octet: SAToP carries the bits without regard to frames, so the
  // packets must come out the same way.
  const auto forward = BuildDirection(courses, Direction::kForward, 1600, {.start_bit = 3});
  const auto backward = BuildDirection(courses, Direction::kBackward, 1600);
  for (const bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
    e1_streams::SatopDesign design{.payload_octets = 200, .ipv6 = ipv6, .start_us = 1'000'000};
    design.forward.lost_packets = {5};
    design.forward.swapped_packets = {9};
    design.backward.local_failure_packets = {{20, 22}};
    // Packet 5 has sequence 65535 and packet 6 has 0, which the 16-bit cast of the expected rows
    // reproduces.
    design.backward.first_sequence = 65530;  // wraps
    tools::ScratchFolder folder;
    const auto capture = folder / "span.pcap";
    tools::WriteWhole(capture, e1_streams::BuildSatopPcap(forward, backward, design));

    // The design: every packet in capture order.
    std::vector<Row> designed;
    struct Timed {
      std::int64_t time;
      int order;
      Row row;
    };
    std::vector<Timed> timed;
    // Numbers the packets as they are added, all of forward before backward, to settle equal times
    // below.
    int order = 0;
    for (int d = 0; d < 2; ++d) {
      const e1_streams::Pseudowire& wire = d == 0 ? design.forward : design.backward;
      // Whole payloads only: 1600 frames of 32 octets are 51200 octets, which make 256 packets of
      // 200.
      const std::int64_t count =
          static_cast<std::int64_t>(d == 0 ? forward.size() : backward.size()) / 200;
      for (std::int64_t i = 0; i < count; ++i) {
        // The lost packet leaves a gap in the numbering: the sequence is taken from i, so 4 is
        // followed by 6.
        if (d == 0 && i == 5) continue;
        std::int64_t time = e1_streams::PacketTimeUs(design, i);
        // One microsecond after packet 10's time puts packet 9 behind the packet 10 of both
        // directions.
        if (d == 0 && i == 9) time = e1_streams::PacketTimeUs(design, 10) + 1;
        // The range of failed packets is half-open: 20 and 21 carry the L bit, 22 does not.
        const int l = d == 1 && i >= 20 && i < 22 ? 1 : 0;
        timed.push_back(
            {time, order++,
             Row{wire.port, static_cast<std::uint16_t>(wire.first_sequence + i), 200, l}});
      }
    }
    // Packets of both directions with the same index share a time, and forward then comes first.
    // The order must match the file's exactly, since the rows are compared as whole lists.
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
      return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    for (const Timed& t : timed) designed.push_back(t.row);

    // The ports are dynamic, so tshark must be told to decode them as SAToP. They have to be the
    // two ports of the design; otherwise the pwsatop fields stay empty and the rows below cannot
    // be parsed.
    const tools::ToolRun run = tools::RunTool(
        folder, "tshark -n -r '" + capture.string() +
                    "' -d udp.port==50000,pwsatopcw -d udp.port==50002,pwsatopcw -T fields "
                    "-E separator=, -e udp.dstport -e pwsatop.cw.seqno -e pwsatop.payload.len "
                    "-e pwsatop.cw.lbit");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Row> read;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      Row row{};
      char comma = 0;
      std::istringstream fields(line);
      fields >> row.port >> comma >> row.sequence >> comma >> row.payload >> comma >> row.l;
      ASSERT_FALSE(fields.fail()) << line;
      read.push_back(row);
    }
    // No filter is given to tshark, so a missing, extra or misplaced packet fails here as well as
    // a wrong field.
    EXPECT_EQ(read, designed);

    // libpcap and the decoder's own parser read the same.
    CaptureOpener& opener = SystemCaptureOpener();
    auto file = opener.OpenFile(capture.string());
    std::vector<Row> parsed;
    CapturedPacket packet;
    // The link type goes along with each packet because the parser starts from the link-layer
    // header, for IPv4 and IPv6 alike.
    while (file->Next(packet) == PacketCapture::Status::kPacket) {
      const auto satop = ParseSatopFrame(packet.bytes, file->link_type());
      ASSERT_TRUE(satop.has_value());
      parsed.push_back(Row{satop->destination_port, satop->sequence,
                           static_cast<int>(satop->payload.size()), satop->local_failure ? 1 : 0});
    }
    EXPECT_EQ(parsed, designed);
  }
}

TEST(SatopCaptureTest, TruncatedCaptureIsOneLine) {
  const auto forward = BuildDirection({}, Direction::kForward, 160);
  tools::ScratchFolder folder;
  const auto capture = folder / "cut.pcap";
  std::string bytes = e1_streams::BuildSatopPcap(forward, forward, {.start_us = 1'000'000});
  // Only the tail is cut, so the file header and the earlier packets stay readable and the error
  // comes from the last record.
  bytes.resize(bytes.size() - 100);
  tools::WriteWhole(capture, bytes);
  CaptureOpener& opener = SystemCaptureOpener();
  auto file = opener.OpenFile(capture.string());
  CapturedPacket packet;
  try {
    while (file->Next(packet) == PacketCapture::Status::kPacket) {
    }
    // Reached only if Next() ends the loop by its status: a cut file has to be told apart from a
    // normal end by the exception.
    ADD_FAILURE() << "the cut packet was read";
  } catch (const CaptureError& error) {
    EXPECT_THAT(error.what(), testing::StartsWith(capture.string() + ": truncated"));
  }
  // The first four octets are enough to recognise a capture, and the cut at the end has not
  // touched them.
  EXPECT_TRUE(IsCaptureMagic(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), 4)));
  const std::uint8_t pcapng[] = {0x0A, 0x0D, 0x0D, 0x0A};
  const std::uint8_t trace[] = {'#', ' ', 'v', 'e'};
  EXPECT_TRUE(IsCaptureMagic(pcapng));
  EXPECT_FALSE(IsCaptureMagic(trace));
}

}  // namespace
}  // namespace veltrano::e1
