// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder on a logic analyser (the double of its acquisition): every change stamped with
// its sample's time, across midnight, and a device unplugged ending the recording with every
// change before it on disk and the mark of where the watch stopped, one line and exit 1.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "doubles/fake_logic_library.h"
#include "doubles/fake_periodic_wakeup.h"
#include "doubles/fake_precise_clock.h"
#include "doubles/fake_stop_requests.h"
#include "doubles/fake_waiter.h"
#include "doubles/memory_output.h"
#include "doubles/memory_recording_files.h"
#include "doubles/scripted_port_opener.h"
#include "sources/sigrok_port.h"
#include "apps/record/record_run.h"

namespace veltrano {
namespace {

constexpr std::uint8_t kIdle = 0b0101;     // fa 1, fb 0, ba 1, bb 0: LineCode 2
constexpr std::uint8_t kSeizure = 0b0100;  // LineCode 10
constexpr std::uint8_t kAck = 0b1100;      // LineCode 11

TEST(SigrokRecordingTest, AnUnpluggedDeviceEndsTheRecordingWithEveryChangeBeforeIt) {
  // The acquisition starts at 23:59:59 on 23 December; the reads come at whatever time.
  FakePreciseClock clock{{{std::chrono::year(2026), std::chrono::month(12), std::chrono::day(23)},
                          86'399 * kMicrosecondsPerSecond}};
  FakeWaiter waiter;
  auto acquisition = std::make_unique<FakeLogicAcquisition>(EightChannels(10'000));
  FakeLogicAcquisition& device = *acquisition;
  auto port = std::make_unique<SigrokStatusPort>(std::move(acquisition), DefaultDeviceMapping(),
                                                 "sigrok device demo", clock, waiter);
  std::vector<std::uint8_t> samples(35'000, kIdle);  // 3.5 s idle at 10 kHz: past midnight
  samples.resize(35'003, kSeizure);                  // seizure for 300 us
  samples.push_back(kAck);
  device.Give(samples);
  device.Unplug();

  ScriptedPortOpener ports;
  ports.precise_clock = port.get();
  ports.port = std::move(port);
  MemoryRecordingFiles files;
  FakeStopRequests stop;
  FakePeriodicWakeup wakeup;
  MemoryOutput errors;
  RecorderMachine machine{ports, files, clock, stop, wakeup, nullptr, 80, errors};
  EXPECT_EQ(RecordRun({"sigrok:demo", {"run.trace"}}, machine), kFailureExitCode);
  EXPECT_EQ(errors.bytes(),
            "veltrano-record: sigrok:demo: the device went away: sigrok device demo stopped "
            "giving samples\n");
  const RecordedFile& file = files.files["run.trace"];
  EXPECT_EQ(file.bytes,
            "# veltrano recording\n# port sigrok:demo\n# date 2026-12-23\n# start 23:59:59.000000\n"
            "23:59:59.000000 20\n# date 2026-12-24\n00:00:02.500000 A0\n00:00:02.500300 B0\n"
            "# stop 00:00:02.500300\n");
  EXPECT_TRUE(file.closed);
}

}  // namespace
}  // namespace veltrano
