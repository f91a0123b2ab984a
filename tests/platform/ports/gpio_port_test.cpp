// SPDX-License-Identifier: GPL-3.0-or-later
// The gpio source: the setting is parsed strictly, the four line values become the port's byte,
// a chip that goes away ends the run with DeviceLost, and a chip that cannot serve is refused at
// start. On a machine with the gpio-sim module, the whole path runs against a simulated chip.
#include "platform/ports/gpio_port.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "doubles/fake_line_reader.h"
#include "doubles/fake_waiter.h"
#include "sources/open_port.h"
#include "sources/source_registry.h"
#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

using testing::AllOf;
using testing::HasSubstr;

// The refusal text of a call, or "" when it did not refuse.
template <typename Call>
std::string Refusal(Call call) {
  try {
    call();
  } catch (const SettingsError& error) {
    return error.what();
  }
  return "";
}

// The source of a gpio value, parsed and opened.
std::unique_ptr<StatusPort> OpenLineSource(const std::string& value) {
  return OpenPort(ParsePortSetting(value), value).port;
}

constexpr char kChip[] = "gpiochip7";

// Every wait ends at once.
FakeWaiter g_no_wait;

GpioStatusPort PortOf(std::vector<LineValues> readings) {
  return GpioStatusPort(std::make_unique<FakeLineReader>(std::move(readings)), kChip, g_no_wait);
}

LineValues Levels(int fa, int fb, int ba, int bb) { return {{fa, fb, ba, bb}, 0}; }

TEST(GpioStatusPortTest, EachLineInItsPlaceAndForwardAInverted) {
  GpioStatusPort port = PortOf({Levels(0, 0, 0, 0),
                                Levels(1, 0, 0, 0),
                                Levels(0, 1, 0, 0),
                                Levels(0, 0, 1, 0),
                                Levels(0, 0, 0, 1),
                                Levels(1, 0, 1, 0),
                                {{}, EINTR},
                                Levels(1, 1, 1, 1)});
  for (std::uint8_t expected : {0x80, 0x00, 0xC0, 0xA0, 0x90, 0x20, 0x70}) {
    EXPECT_EQ(port.ReadStatusPort(), expected);
  }
}

TEST(GpioStatusPortTest, ReadFailureIsDeviceLostNamingTheChip) {
  for (int error : {ENODEV, EIO}) {
    GpioStatusPort port = PortOf({Levels(1, 0, 1, 0), {{}, error}});
    EXPECT_EQ(port.ReadStatusPort(), 0x20);
    try {
      port.ReadStatusPort();
      ADD_FAILURE() << "no DeviceLost for errno " << error;
    } catch (const DeviceLost& lost) {
      EXPECT_THAT(lost.what(), HasSubstr(kChip));
    }
  }
}

// Lines with edge events: the values stand as set, the edges wait until ReadEdges takes them all.
class EdgeLineReader : public LineReader {
 public:
  explicit EdgeLineReader(std::array<int, kSignallingLineCount> values) : values_(values) {}
  LineValues GetValues() override { return {values_, 0}; }
  std::span<const int> EventFds() override { return fds_; }
  LineEdges ReadEdges() override {
    LineEdges taken{std::move(edges_), 0};
    edges_.clear();
    return taken;
  }
  // Edges arrive and the lines then stand at `values`.
  void Arrive(std::vector<LineEdge> edges, std::array<int, kSignallingLineCount> values) {
    edges_.insert(edges_.end(), edges.begin(), edges.end());
    values_ = values;
  }
  std::vector<int> fds() const { return {fds_.begin(), fds_.end()}; }

 private:
  std::array<int, kSignallingLineCount> values_;
  std::vector<LineEdge> edges_;
  std::array<int, kSignallingLineCount> fds_ = {40, 41, 42, 43};
};

constexpr std::size_t kForwardA = 0;
constexpr std::size_t kBackwardA = 2;
constexpr std::size_t kBackwardB = 3;
constexpr std::array<int, kSignallingLineCount> kIdle = {1, 0, 1, 0};  // 1-0 1-0: 0x20

struct EdgePort {
  FakeWaiter waiter{WaitEnd::kReady};
  EdgeLineReader* lines = nullptr;
  std::unique_ptr<GpioStatusPort> port;
  explicit EdgePort(std::array<int, kSignallingLineCount> values) {
    auto owned = std::make_unique<EdgeLineReader>(values);
    lines = owned.get();
    port = std::make_unique<GpioStatusPort>(std::move(owned), kChip, waiter);
  }
};

TEST(GpioEdgeTest, StandingLinesWaitForAnEdgeWithoutADeadline) {
  EdgePort edge(kIdle);
  EXPECT_EQ(edge.port->ReadStatusPort(), 0x20);
  EXPECT_TRUE(edge.waiter.calls().empty());
  // A metering pulse on backward a comes during the wait: both its edges are changes.
  edge.waiter.set_meanwhile([&] {
    edge.lines->Arrive({{kBackwardA, false, 5}, {kBackwardA, true, 9}}, kIdle);
  });
  EXPECT_EQ(edge.port->ReadStatusPort(), 0x00);
  EXPECT_EQ(edge.port->ReadStatusPort(), 0x20);
  ASSERT_EQ(edge.waiter.calls().size(), 1u);
  EXPECT_FALSE(edge.waiter.calls()[0].deadline.has_value());
  EXPECT_EQ(edge.waiter.calls()[0].fds, edge.lines->fds());
}

TEST(GpioEdgeTest, QueuedEdgesComeInTheOrderOfTheirTimesAndThePresentValuesLast) {
  EdgePort edge(kIdle);
  EXPECT_EQ(edge.port->ReadStatusPort(), 0x20);
  // While a record was written: forward a fell, but backward b rose before it (another line's
  // queue); and the lines now also show forward b high, whose edge is not read yet.
  edge.lines->Arrive({{kForwardA, false, 20}, {kBackwardB, true, 10}}, {0, 1, 1, 1});
  EXPECT_EQ(edge.port->ReadStatusPort(), 0x30);  // backward b
  EXPECT_EQ(edge.port->ReadStatusPort(), 0xB0);  // forward a
  EXPECT_EQ(edge.port->ReadStatusPort(), 0xF0);  // forward b, as read
  EXPECT_TRUE(edge.waiter.calls().empty());
  // Its edge comes later and changes nothing: the byte already shows it. Then nothing is left,
  // and the next read waits.
  edge.lines->Arrive({{1, true, 30}}, {0, 1, 1, 1});
  EXPECT_EQ(edge.port->ReadStatusPort(), 0xF0);
  EXPECT_TRUE(edge.waiter.calls().empty());
  EXPECT_EQ(edge.port->ReadStatusPort(), 0xF0);
  EXPECT_EQ(edge.waiter.calls().size(), 1u);
}

TEST(GpioEdgeTest, LinesWithoutEventsAreReadAtAPace) {
  FakeWaiter waiter(WaitEnd::kDeadline);
  GpioStatusPort port(std::make_unique<FakeLineReader>(std::vector<LineValues>{Levels(1, 0, 1, 0)}),
                      kChip, waiter);
  // Once the byte has stood, the next read sleeps first.
  for (int read = 0; read < 3; ++read) EXPECT_EQ(port.ReadStatusPort(), 0x20);
  ASSERT_EQ(waiter.calls().size(), 1u);
  EXPECT_TRUE(waiter.calls()[0].fds.empty());
  ASSERT_TRUE(waiter.calls()[0].deadline.has_value());
  EXPECT_LE(*waiter.calls()[0].deadline - waiter.calls()[0].at, kPacedReadPeriod);
}

TEST(GpioOpenTest, MissingOrWrongChipIsRefusedNamingChipAndSetting) {
  EXPECT_THAT(Refusal([] { OpenLineSource("gpio:veltrano-no-such-chip:0,1,2,3"); }),
              AllOf(HasSubstr("cannot open veltrano-no-such-chip"),
                    HasSubstr("VELTRANO_PORT=gpio:veltrano-no-such-chip:0,1,2,3"),
                    HasSubstr("gpiodetect")));
  EXPECT_THAT(Refusal([] { OpenLineSource("gpio:/dev/veltrano-no-such-chip:0,1,2,3"); }),
              HasSubstr("cannot open /dev/veltrano-no-such-chip"));
  EXPECT_THAT(Refusal([] { OpenLineSource("gpio:/dev/null:0,1,2,3"); }),
              AllOf(HasSubstr("cannot open /dev/null"), HasSubstr("not a GPIO chip")));
}

// A simulated chip of four lines made through the gpio-sim module's configfs, removed again at
// the end. Each line reads as the pull it is given.
class SimulatedChip {
 public:
  static constexpr const char* kRoot = "/sys/kernel/config/gpio-sim";

  SimulatedChip() : dir_(std::string(kRoot) + "/veltrano-" + std::to_string(getpid())) {
    std::error_code error;
    if (!std::filesystem::create_directory(dir_, error)) return;
    if (!std::filesystem::create_directory(dir_ / "bank0", error)) return;
    if (!Write(dir_ / "bank0" / "num_lines", "4") || !Write(dir_ / "live", "1")) return;
    chip_ = Read(dir_ / "bank0" / "chip_name");
    lines_ = std::filesystem::path("/sys/devices/platform") / Read(dir_ / "dev_name") / chip_;
  }
  ~SimulatedChip() {
    std::error_code error;
    if (!std::filesystem::exists(dir_, error)) return;
    Write(dir_ / "live", "0");
    std::filesystem::remove(dir_ / "bank0", error);
    std::filesystem::remove(dir_, error);
  }

  // The chip's name (gpiochipN), or "" when the simulator could not make it.
  const std::string& chip() const { return chip_; }

  bool SetLine(int offset, bool high) {
    return Write(lines_ / ("sim_gpio" + std::to_string(offset)) / "pull",
                 high ? "pull-up" : "pull-down");
  }

 private:
  static bool Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return !out.fail();
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
  }

  std::filesystem::path dir_;
  std::string chip_;
  std::filesystem::path lines_;
};

TEST(GpioSimulatedChipTest, WholePathFromSettingToByte) {
  std::error_code error;
  if (geteuid() != 0 || !std::filesystem::is_directory(SimulatedChip::kRoot, error)) {
    GTEST_SKIP() << "needs root and the gpio-sim module (modprobe gpio-sim, configfs mounted)";
  }
  SimulatedChip sim;
  if (sim.chip().empty()) GTEST_SKIP() << "gpio-sim could not make a chip";

  // Forward a, forward b, backward a, backward b on lines 2, 0, 3, 1.
  std::string value = "gpio:" + sim.chip() + ":2,0,3,1";
  std::unique_ptr<StatusPort> port = OpenLineSource(value);
  ASSERT_NE(port, nullptr);

  // The request holds the lines: a second one for the same lines is refused as busy.
  EXPECT_THAT(Refusal([&] { OpenLineSource(value); }), HasSubstr("held by another program"));

  // Set after the request, whose pull-downs would otherwise override the simulated levels.
  struct Step {
    bool line0, line1, line2, line3;
    std::uint8_t byte;
  };
  for (Step step : {Step{false, false, false, false, 0x80}, Step{false, false, true, true, 0x20},
                    Step{false, false, false, true, 0xA0}, Step{true, true, false, true, 0xF0}}) {
    ASSERT_TRUE(sim.SetLine(0, step.line0) && sim.SetLine(1, step.line1) &&
                sim.SetLine(2, step.line2) && sim.SetLine(3, step.line3));
    EXPECT_EQ(port->ReadStatusPort(), step.byte);
  }

  EXPECT_THAT(Refusal([&] { OpenLineSource("gpio:" + sim.chip() + ":0,1,2,4"); }),
              HasSubstr("line offset 4 is beyond the 4 lines"));
}

}  // namespace
}  // namespace veltrano
