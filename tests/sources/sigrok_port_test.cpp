// SPDX-License-Identifier: GPL-3.0-or-later
// A logic analyser as the source of the status byte: the setting, the status byte of a sample
// under a channel mapping, and the port that turns an acquisition's samples into changes with
// their sample times, on the double of the acquisition.
#include "sources/sigrok_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "doubles/fake_logic_library.h"
#include "doubles/fake_precise_clock.h"
#include "doubles/fake_waiter.h"
#include "sources/port_setting.h"
#include "sources/source_registry.h"
#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The channels stand in the order fa, fb, ba, bb.
ChannelMapping Mapping(std::array<std::string, 4> channels, bool invert = false) {
  return {std::move(channels), invert};
}

TEST(SigrokSettingTest, ReadsTheDriverAndEveryOption) {
  struct Case {
    const char* value;
    SigrokSetting setting;
  };
  // The settings list the driver, the connection, the channel mapping and the rate. A line that is
  // not named keeps its default channel: "bb=D0,fa=D3" gives D3, D1, D2, D0. Without a rate option
  // the rate stays unset instead of taking some number here.
  const Case kCases[] = {
      {"sigrok:demo", {"demo", "", DefaultDeviceMapping(), std::nullopt}},
      {"sigrok:fx2lafw,conn=1.5", {"fx2lafw", "1.5", DefaultDeviceMapping(), std::nullopt}},
      {"sigrok:fx2lafw,fa=D4,fb=D5,ba=D6,bb=D7",
       {"fx2lafw", "", Mapping({"D4", "D5", "D6", "D7"}), std::nullopt}},
      {"sigrok:demo,bb=D0,fa=D3", {"demo", "", Mapping({"D3", "D1", "D2", "D0"}), std::nullopt}},
      {"sigrok:demo,rate=20000", {"demo", "", DefaultDeviceMapping(), 20'000}},
      {"sigrok:demo,rate=20k", {"demo", "", DefaultDeviceMapping(), 20'000}},
      {"sigrok:demo,rate=1MHz", {"demo", "", DefaultDeviceMapping(), 1'000'000}},
      {"sigrok:demo,invert", {"demo", "", Mapping({"D0", "D1", "D2", "D3"}, true), std::nullopt}},
      {"sigrok:ols,conn=/dev/ttyACM0,rate=100k,invert",
       {"ols", "/dev/ttyACM0", Mapping({"D0", "D1", "D2", "D3"}, true), 100'000}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParsePortSetting(c.value), PortSetting(c.setting));
  }
}

TEST(SigrokSettingTest, RefusesAMalformedValueInOneLineNamingTheSetting) {
  struct Case {
    const char* value;
    const char* fault;
  };
  // Clashes are looked for after the defaults are filled in: "fb=D0" alone is refused, because fa
  // is still on D0.
  const Case kCases[] = {
      {"sigrok:", "no driver"},
      {"sigrok:,rate=1k", "no driver"},
      {"sigrok:demo,", "an empty option"},
      {"sigrok:demo,speed=3", "unknown option \"speed\""},
      {"sigrok:demo,rate", "option \"rate\" has no value"},
      {"sigrok:demo,fa=", "option \"fa\" has no value"},
      {"sigrok:demo,rate=0", "rate \"0\" is not a whole number of Hz above 0"},
      {"sigrok:demo,rate=fast", "rate \"fast\" is not a whole number"},
      {"sigrok:demo,rate=1.5k", "rate \"1.5k\" is not a whole number"},
      {"sigrok:demo,invert=yes", "invert takes no value"},
      {"sigrok:demo,rate=1k,rate=2k", "option \"rate\" given twice"},
      {"sigrok:demo,fb=D0", "channel D0 carries both fa and fb"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    try {
      ParsePortSetting(c.value);
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& error) {
      const std::string text = error.what();
      // The whole message must stay on one line and hold the value as given, the fault and the
      // expected form.
      EXPECT_THAT(text, StartsWith(std::string("VELTRANO_PORT=") + c.value + ": "));
      EXPECT_THAT(text, HasSubstr(c.fault));
      EXPECT_THAT(text, HasSubstr("expected sigrok:DRIVER"));
      EXPECT_EQ(text.find('\n'), std::string::npos);
    }
  }
}

TEST(SigrokSettingTest, AReplayedSessionFileMayNameItsChannels) {
  struct Case {
    const char* value;
    PortSetting setting;
  };
  // Options are split off after a name ending in .sr, while "a,b.trace" is taken whole as a file
  // name.
  const Case kCases[] = {
      {"replay:day.sr", ReplaySetting{"day.sr"}},
      {"replay:day.sr,fa=D4,fb=D5,ba=D6,bb=D7",
       ReplaySetting{"day.sr", Mapping({"D4", "D5", "D6", "D7"})}},
      {"play:/tmp/a b.sr,invert",
       PlaySetting{"/tmp/a b.sr", Mapping({"D0", "D1", "D2", "D3"}, true)}},
      // A trace's name may hold commas.
      {"replay:a,b.trace", ReplaySetting{"a,b.trace"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParsePortSetting(c.value), c.setting);
  }
  // A rate is no option for a recorded file. "fa=D1" alone fails because fb keeps D1 by default,
  // and the last value ends in an empty option.
  for (const char* bad : {"replay:day.sr,rate=1k", "replay:day.sr,fa=D1", "replay:day.sr,"}) {
    SCOPED_TRACE(bad);
    try {
      ParsePortSetting(bad);
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& error) {
      EXPECT_THAT(error.what(), StartsWith(std::string("VELTRANO_PORT=") + bad + ": "));
      EXPECT_THAT(error.what(), HasSubstr("expected replay:FILE.sr[,fa=CH"));
    }
  }
}

TEST(SampleReaderTest, ComposesTheByteThePortWouldPresent) {
  const LogicLayout layout = EightChannels(1000);
  // fa on D0 ... bb on D3; the byte as a parallel port presents the same levels.
  SampleReader plain(DefaultDeviceMapping(), layout);
  const std::uint8_t idle = 0b0101;  // fa 1, fb 0, ba 1, bb 0: R2 idle, LineCode 2
  EXPECT_EQ(plain.StatusOf(&idle, 1), 0x20);
  // Only fa differs from the idle sample, falling from 1 to 0, and the status goes from 0x20 to
  // 0xA0. So bit 7 of the status byte carries fa the other way round.
  const std::uint8_t seized = 0b0100;  // forward 0-0, backward 1-0: LineCode 10
  EXPECT_EQ(plain.StatusOf(&seized, 1), 0xA0);
  // Other channels play no part.
  const std::uint8_t noisy = 0b1111'0101;
  EXPECT_EQ(plain.StatusOf(&noisy, 1), 0x20);
  // Inverted inputs: every level the other way round.
  SampleReader inverted(Mapping({"D0", "D1", "D2", "D3"}, true), layout);
  // Inverting the four mapped bits of 1010 gives 0101, the idle sample from above.
  const std::uint8_t low_idle = 0b1010;
  EXPECT_EQ(inverted.StatusOf(&low_idle, 1), 0x20);
  // Channels anywhere, in any order.
  SampleReader moved(Mapping({"D7", "D6", "D5", "D4"}), layout);
  const std::uint8_t high_idle = 0b1010'0000;  // fa (D7) 1, fb (D6) 0, ba (D5) 1, bb (D4) 0
  EXPECT_EQ(moved.StatusOf(&high_idle, 1), 0x20);
}

TEST(SampleReaderTest, RefusesAChannelTheStreamLacks) {
  try {
    // The mapping is checked against the layout in the constructor, so the error comes before any
    // sample is read.
    SampleReader reader(Mapping({"D0", "D1", "D2", "D9"}), EightChannels(1000));
    ADD_FAILURE() << "accepted";
  } catch (const LogicError& error) {
    EXPECT_STREQ(error.what(), "no logic channel \"D9\"; there are D0, D1, D2, D3, D4, D5, D6, D7");
  }
}

// The changes of a stream, the straightforward way: every sample compared with the one before.
std::vector<std::pair<std::uint64_t, std::uint8_t>> SlowChanges(
    const std::vector<std::uint8_t>& samples, SampleReader& reader, unsigned unitsize) {
  std::vector<std::pair<std::uint64_t, std::uint8_t>> changes;
  // The index counts samples, not bytes; the byte offset is the index times the unit size.
  for (std::size_t i = 0; i * unitsize < samples.size(); ++i) {
    const std::uint8_t status = reader.StatusOf(&samples[i * unitsize], unitsize);
    // The first sample is entered as a change at index 0, since it has nothing before it to
    // compare with. Scan must report it as well.
    if (changes.empty() || changes.back().second != status) changes.emplace_back(i, status);
  }
  return changes;
}

// Compares Scan, fed in blocks of random size, with the plain sample by sample comparison of
// SlowChanges over the same bytes.
TEST(SampleReaderTest, ScanFindsEveryChangeAcrossBlocksAndUnitSizes) {
  // The fixed seed gives the same samples in each run, so a failure can be repeated.
  std::mt19937 random(25);
  for (const unsigned unitsize : {1u, 2u, 3u}) {
    SCOPED_TRACE(unitsize);
    LogicLayout layout;
    for (unsigned i = 0; i < unitsize * 8; ++i) layout.names.push_back("D" + std::to_string(i));
    layout.samplerate = 1000;
    // The second channel is the top bit of the last byte, D7, D15 or D23 depending on the unit
    // size, so that a wider unit has a mapped channel in its first and its last byte.
    const ChannelMapping mapping =
        Mapping({"D1", "D" + std::to_string(unitsize * 8 - 1), "D3", "D0"});
    // Long still stretches (the fast path) with noise on the channels that do not count, and
    // runs of changes.
    std::vector<std::uint8_t> samples;
    std::uint8_t levels = 0;
    for (int stretch = 0; stretch < 300; ++stretch) {
      if (random() % 3 == 0) levels = static_cast<std::uint8_t>(random());
      // A quarter of the stretches are a single sample; the others have 0 to 69, so some are empty
      // and some are longer than the largest block fed to Scan.
      const std::size_t length = random() % 4 == 0 ? 1 : random() % 70;
      for (std::size_t i = 0; i < length; ++i) {
        for (unsigned byte = 0; byte < unitsize; ++byte) {
          // The mask leaves bits 0, 1 and 3 clear. D0, D1 and D3 are mapped, and their levels must
          // come from the stretch and not from the noise.
          const auto noise = static_cast<std::uint8_t>(random() & 0b1111'0100);
          // In units of two or three bytes, the later bytes get noise in their low seven bits
          // only. The top bit of the last one is then free to follow the levels of the stretch.
          samples.push_back(byte == 0 ? static_cast<std::uint8_t>((levels & 0b1011) | noise)
                                      : static_cast<std::uint8_t>(random() & 0x7F) |
                                            (byte == unitsize - 1 ? (levels & 0x80) : 0));
        }
      }
    }
    SampleReader slow(mapping, layout);
    const auto expected = SlowChanges(samples, slow, unitsize);
    // A second reader, because Scan carries its sample count from one block to the next and must
    // start at 0.
    SampleReader reader(mapping, layout);
    std::vector<std::pair<std::uint64_t, std::uint8_t>> found;
    std::size_t at = 0;
    while (at < samples.size()) {
      // Blocks hold 1 to 40 whole samples. The total is a multiple of the unit size, so the
      // shorter last block does not split a sample either.
      const std::size_t block =
          std::min<std::size_t>(samples.size() - at, unitsize * (1 + random() % 40));
      // The reported index counts from the start of the stream, not of the block. A block that
      // begins with the status the last one ended on must add no change.
      reader.Scan(
          {samples.data() + at, block}, unitsize,
          [&](std::uint64_t index, std::uint8_t status) { found.emplace_back(index, status); });
      at += block;
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(reader.samples_seen(), samples.size() / unitsize);
    // Makes sure the random data held enough changes for the comparison to mean something.
    EXPECT_GT(expected.size(), 50u);
  }
}

// Both conversions round to the nearest. The case of a whole day at 1 GHz is there because the
// index times a million is 8.64e19, more than 64 bits can hold, so the plain product cannot be
// used.
TEST(SampleTimesTest, IndexesAndTimesConvertToTheNearest) {
  EXPECT_EQ(SampleMicroseconds(0, 10'000), 0);
  EXPECT_EQ(SampleMicroseconds(3, 10'000), 300);
  EXPECT_EQ(SampleMicroseconds(1, 3), 333'333);
  EXPECT_EQ(SampleMicroseconds(2, 3), 666'667);
  // A day at a gigahertz does not overflow.
  EXPECT_EQ(SampleMicroseconds(86'400'000'000'000ULL, 1'000'000'000), 86'400'000'000LL);
  EXPECT_EQ(SampleIndexOf(1'500'000, 1000), 1500u);
  EXPECT_EQ(SampleIndexOf(1'500'499, 1000), 1500u);
  // A half rounds up: 1,500,500 us at 1 kHz is sample 1500.5 and becomes 1501, while 1500.499
  // above stays at 1500.
  EXPECT_EQ(SampleIndexOf(1'500'500, 1000), 1501u);
  // An index must survive the way to microseconds and back; the last one is the final millisecond
  // of a day.
  for (std::uint64_t index : {0ULL, 1ULL, 17ULL, 86'399'999ULL}) {
    EXPECT_EQ(SampleIndexOf(SampleMicroseconds(index, 1000), 1000), index);
  }
}

// Builds a port on a fake acquisition at 10 kHz, where a sample lasts 100 us. The clock and the
// waiter are declared before the port, so they are built before it and destroyed after it.
class SigrokPortTest : public ::testing::Test {
 protected:
  SigrokPortTest() {
    auto acquisition = std::make_unique<FakeLogicAcquisition>(EightChannels(10'000));
    // Taken before the move, since the port owns the acquisition from then on. The pointer is
    // valid only as long as port_ lives.
    device_ = acquisition.get();
    port_ = std::make_unique<SigrokStatusPort>(std::move(acquisition), DefaultDeviceMapping(),
                                               "sigrok device demo", clock_, waiter_,
                                               std::chrono::milliseconds(20));
  }

  // 10:15:30.000000 on 2026-12-23.
  FakePreciseClock clock_{
      {std::chrono::year_month_day(std::chrono::year(2026), std::chrono::month(12),
                                   std::chrono::day(23)),
       (10 * 3600 + 15 * 60 + 30) * kMicrosecondsPerSecond}};
  FakeWaiter waiter_;
  FakeLogicAcquisition* device_ = nullptr;
  std::unique_ptr<SigrokStatusPort> port_;
};

constexpr std::uint8_t kIdle = 0b0101;     // LineCode 2
constexpr std::uint8_t kSeizure = 0b0100;  // LineCode 10
constexpr std::uint8_t kAck = 0b1100;      // LineCode 11

TEST_F(SigrokPortTest, EachChangeComesWithItsSampleTime) {
  ASSERT_TRUE(device_->started());
  std::vector<std::uint8_t> samples(35'000, kIdle);  // 3.5 s idle at 10 kHz
  // Appends three samples, 35000 to 35002, so the acknowledgement that follows is sample 35003, at
  // 3.5003 s.
  samples.resize(35'000 + 3, kSeizure);              // seizure for 300 us
  samples.push_back(kAck);
  device_->Give(samples);
  clock_.Advance(9 * kMicrosecondsPerSecond);  // the reads come late: the times do not

  EXPECT_EQ(port_->ReadStatusPort(), 0x20);
  // Taking off the 9 s gives the moment the port was made, which is the time of sample 0.
  // ReadLocalTime gives the time of the change that ReadStatusPort returned last, so each time
  // must be asked for before the next read of the status.
  EXPECT_EQ(port_->ReadLocalTime().time_of_day_us, clock_.now().time_of_day_us - 9'000'000);
  EXPECT_EQ(port_->ReadStatusPort(), 0xA0);
  const std::int64_t start = (10 * 3600 + 15 * 60 + 30) * kMicrosecondsPerSecond;
  EXPECT_EQ(port_->ReadLocalTime().time_of_day_us, start + 3'500'000);
  const TimeOfDay time = port_->ReadTimeOfDay();
  // The start at 10:15:30 plus 3.5 s is 10:15:33.50, here packed into one number, with the half
  // second in the hundredths.
  EXPECT_EQ(time.hours * 10000 + time.minutes * 100 + time.seconds, 101533);
  EXPECT_EQ(time.hundredths, 50);
  EXPECT_EQ(port_->ReadStatusPort(), 0xB0);
  EXPECT_EQ(port_->ReadLocalTime().time_of_day_us, start + 3'500'300);
  EXPECT_EQ(port_->ReadLocalTime().date, clock_.now().date);
}

TEST_F(SigrokPortTest, AStillLineWaitsForTheDeviceOrAKey) {
  device_->Give({kIdle, kIdle});
  EXPECT_EQ(port_->ReadStatusPort(), 0x20);
  // Nothing new: the read waits (on the acquisition's descriptor, without a limit), and a key
  // ends the wait with the byte as it stands.
  EXPECT_EQ(port_->ReadStatusPort(), 0x20);
  ASSERT_FALSE(waiter_.calls().empty());
  // The wait has no deadline: a line may stay still for as long as it likes without the port
  // giving up.
  EXPECT_FALSE(waiter_.calls().back().deadline.has_value());
  EXPECT_EQ(waiter_.calls().back().fds.size(), 1u);
  // Samples that come during the wait are the next change.
  waiter_.set_meanwhile([this] { device_->Give({kIdle, kSeizure}); });
  // The wait now ends because the descriptor is ready, not by a key, so the port goes on to read
  // what was given meanwhile.
  waiter_.set_end(WaitEnd::kReady);
  EXPECT_EQ(port_->ReadStatusPort(), 0xA0);
  // The first two samples were 0 and 1, so the seizure, second of the new pair, is sample 3. The
  // clock has not moved, so its present time is still the start.
  EXPECT_EQ(port_->ReadLocalTime().time_of_day_us,
            clock_.now().time_of_day_us + 3 * 100);  // sample 3 at 10 kHz
}

TEST_F(SigrokPortTest, AnUnpluggedDeviceEndsAfterEveryChangeBeforeIt) {
  device_->Give({kIdle, kSeizure, kSeizure, kAck});
  // Unplugged with all four samples still unread. The loss may be reported only after the three
  // changes among them have been returned, so the fourth read is the one that throws.
  device_->Unplug();
  EXPECT_EQ(port_->ReadStatusPort(), 0x20);
  EXPECT_EQ(port_->ReadStatusPort(), 0xA0);
  EXPECT_EQ(port_->ReadStatusPort(), 0xB0);
  try {
    port_->ReadStatusPort();
    ADD_FAILURE() << "no DeviceLost";
  } catch (const DeviceLost& lost) {
    EXPECT_STREQ(lost.what(), "sigrok device demo stopped giving samples");
  }
}

TEST_F(SigrokPortTest, ADeviceThatGivesNoSampleIsLost) {
  // No sample was ever given, so there is no status byte to return, and the first read throws.
  // This differs from a still line, whose last byte is known and can be returned again.
  EXPECT_THROW(port_->ReadStatusPort(), DeviceLost);
}

TEST_F(SigrokPortTest, TheAcquisitionStopsWithThePort) {
  // The flag is shared with the fake, so it can still be read after the port has destroyed the
  // acquisition and device_ no longer points to anything.
  const std::shared_ptr<const bool> stopped = device_->stopped();
  EXPECT_FALSE(*stopped);
  port_.reset();
  EXPECT_TRUE(*stopped);
}

}  // namespace
}  // namespace veltrano
