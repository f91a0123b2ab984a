// SPDX-License-Identifier: GPL-3.0-or-later
// Session files through the real libsigrok: written from changes and read back to the sample,
// read by sigrok-cli as written, and a file sigrok-cli itself captured read with the device
// channels D0 to D3.
#include "sources/session_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process/settings_error.h"
#include "platform/sigrok/sigrok_module.h"
#include "platform/sigrok/sigrok_cli.h"

namespace veltrano {
namespace {

using testing::BinaryChanges;
using ::testing::HasSubstr;
using testing::HaveTool;
using testing::RunTool;
using testing::ScratchFolder;

// Builds the layout that WriteFile hands to the library and the round trip expects back. The names
// keep the order of kLineChannelNames, and that order matters: the sigrok-cli test reads the
// channels back as fa, fb, ba, bb and takes them as bits 0 to 3.
LogicLayout LineLayout(std::uint64_t samplerate) {
  LogicLayout layout;
  for (std::string_view name : kLineChannelNames) layout.names.emplace_back(name);
  layout.samplerate = samplerate;
  return layout;
}

// A designed stretch of an R2 call, times in microseconds of the day, with a metering pulse of
// 150 ms and two changes 300 us apart.
// Events as the tests write them down: a time and the status byte of its line.
struct StatusAt {
  std::int64_t time;
  std::uint8_t status;
};
// Keeps the order given. List the events in rising time, because the tests take the first one as
// the origin of the file and WriteFile takes the last one as its end.
std::vector<Observation> Events(const std::vector<StatusAt>& events) {
  std::vector<Observation> observations;
  for (const StatusAt& event : events) {
    observations.push_back(ObservationOfStatus(event.time, event.status));
  }
  return observations;
}

// Runs from 10:15:30 for 19 seconds. No two neighbouring events share a status byte, so a reader
// that reports only changes must return exactly these nine; a repeated status added here would
// break the size checks below.
const std::vector<Observation> kCall = Events({
    {36'930'000'000, 0x20},
    {36'933'500'000, 0xA0},
    {36'933'500'300, 0xB0},
    {36'936'000'123, 0x90},
    {36'939'000'000, 0x80},
    {36'939'150'000, 0x90},
    {36'945'000'000, 0xB0},
    {36'946'000'000, 0x30},
    {36'949'000'000, 0x20},
});

// Returns how many changes were merged into a sample already taken by another, 0 when each change
// has a sample of its own. The list must not be empty, since its last event is read for the end
// time.
std::int64_t WriteFile(const std::string& path, const std::vector<Observation>& events,
                       std::uint64_t samplerate) {
  // Declared before the samples object that works on it, so it is destroyed after it.
  auto writer = SystemLogicLibrary().CreateSessionFile(path, LineLayout(samplerate));
  SessionFileSamples samples(*writer, samplerate);
  for (const Observation& event : events) samples.Change(event.time, StatusByte(event));
  // Finish is what makes the file appear under its path, as the last test here shows by leaving it
  // out. It gets the time of the last change; the tail after that is added to the file without the
  // caller's help.
  samples.Finish(events.back().time);
  return samples.merged();
}

TEST(SessionFileTest, ARoundTripKeepsEveryChangeToTheSample) {
  ScratchFolder folder;
  for (const std::uint64_t rate : {1'000'000ULL, 10'000ULL, 2'000ULL}) {
    SCOPED_TRACE(rate);
    // The path is the same for each rate, so every pass writes over the file of the pass before.
    const std::string path = folder / "call.sr";
    EXPECT_EQ(WriteFile(path, kCall, rate), 0);
    const SessionFileTrace trace = LoadSessionFile(SystemLogicLibrary(), path);
    EXPECT_EQ(trace.layout, LineLayout(rate));
    ASSERT_EQ(trace.events.size(), kCall.size());
    // Rounding to the nearest sample moves a change by at most half a period: 250 us at 2 kHz and
    // 50 us at 10 kHz. At 1 MHz the division gives 0, so there the times must match exactly.
    const std::int64_t half_sample = 500'000 / static_cast<std::int64_t>(rate);
    for (std::size_t i = 0; i < kCall.size(); ++i) {
      EXPECT_EQ(StatusByte(trace.events[i]), StatusByte(kCall[i]));
      // Times in the file count from its first sample, so the time of day of the first event is
      // taken off before comparing.
      EXPECT_LE(std::abs(trace.events[i].time - (kCall[i].time - kCall[0].time)), half_sample) << i;
    }
    // The last state stands for a second after the last change.
    EXPECT_EQ(trace.samples,
              SampleIndexOf(kCall.back().time - kCall[0].time + kSessionFileTailUs, rate) + 1);
  }
}

TEST(SessionFileTest, ChangesCloserThanASampleAreMergedAndCounted) {
  ScratchFolder folder;
  const std::string path = folder / "call.sr";
  // At 1 kHz the seizure acknowledgement 300 us after the seizure falls on its sample.
  EXPECT_EQ(WriteFile(path, kCall, 2000), 0);
  // The two changes lie at 3.5 s and 3.5003 s. At 1 kHz these are samples 3500 and 3500.3, which
  // both round to 3500; at 2 kHz they are 7000 and 7000.6, which round to 7000 and 7001 and stay
  // apart.
  EXPECT_EQ(WriteFile(path, kCall, 1000), 1);
  const SessionFileTrace trace = LoadSessionFile(SystemLogicLibrary(), path);
  ASSERT_EQ(trace.events.size(), kCall.size() - 1);
  EXPECT_EQ(StatusByte(trace.events[1]), 0xB0);  // the later state holds the sample
}

TEST(SessionFileTest, SigrokCliReadsEveryFileWritten) {
  if (!HaveTool("sigrok-cli")) GTEST_SKIP() << "sigrok-cli is not installed";
  ScratchFolder folder;
  const std::string path = folder / "call.sr";
  WriteFile(path, kCall, 2000);
  const auto show = RunTool(folder, "sigrok-cli -i '" + path + "' --show");
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_THAT(show.out, HasSubstr("Samplerate: 2000"));
  EXPECT_THAT(show.out, HasSubstr("- fa: logic\n- fb: logic\n- ba: logic\n- bb: logic"));
  // The call lasts 19 s and its tail 1 s, which at 2 kHz puts the last sample at index 40000,
  // hence 40001 samples.
  EXPECT_THAT(show.out, HasSubstr("Logic sample count: 40001"));
  const auto dump = RunTool(folder, "sigrok-cli -i '" + path + "' -O binary");
  ASSERT_EQ(dump.status, 0) << dump.err;
  // Four logic channels fit in one byte, so the binary output has one byte for each sample.
  ASSERT_EQ(dump.out.size(), 40001u);
  const auto changes = BinaryChanges(dump.out, {0, 1, 2, 3});
  ASSERT_EQ(changes.size(), kCall.size());
  for (std::size_t i = 0; i < kCall.size(); ++i) {
    EXPECT_EQ(changes[i].second, StatusByte(kCall[i]));
    EXPECT_EQ(changes[i].first, SampleIndexOf(kCall[i].time - kCall[0].time, 2000));
  }
}

TEST(SessionFileTest, ACaptureOfSigrokCliIsReadOnTheDeviceChannels) {
  if (!HaveTool("sigrok-cli")) GTEST_SKIP() << "sigrok-cli is not installed";
  ScratchFolder folder;
  const std::string path = folder / "demo.sr";
  // The demo device's patterns on D0 to D3, and D5 besides.
  const auto capture = RunTool(folder,
                               "sigrok-cli -d demo -C D0,D1,D2,D3,D5 --config "
                               "samplerate=20k --samples 5000 -o '" +
                                   path + "'");
  ASSERT_EQ(capture.status, 0) << capture.err;
  const auto dump = RunTool(folder, "sigrok-cli -i '" + path + "' -O binary -C D0,D1,D2,D3");
  ASSERT_EQ(dump.status, 0) << dump.err;
  // What sigrok-cli itself reads from the capture is the reference, so the test needs no knowledge
  // of the demo patterns.
  const auto expected = BinaryChanges(dump.out, {0, 1, 2, 3});

  const SessionFileTrace trace = LoadSessionFile(SystemLogicLibrary(), path);
  EXPECT_EQ(trace.layout.samplerate, 20'000u);
  EXPECT_EQ(trace.samples, 5000u);
  ASSERT_EQ(trace.events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(StatusByte(trace.events[i]), expected[i].second);
    // At 20 kHz a sample lasts 50 us, so a change at sample 3 must carry the time 150.
    EXPECT_EQ(trace.events[i].time, SampleMicroseconds(expected[i].first, 20'000));
  }
  // Keeps the comparison above from passing on a capture in which hardly anything changed.
  EXPECT_GT(expected.size(), 100u);

  // Other channels, and one the file lacks.
  ChannelMapping mapping{{"D5", "D1", "D2", "D3"}, false};
  EXPECT_NE(LoadSessionFile(SystemLogicLibrary(), path, mapping).events, trace.events);
  mapping.channels[0] = "D9";
  try {
    LoadSessionFile(SystemLogicLibrary(), path, mapping);
    ADD_FAILURE() << "accepted";
  } catch (const TraceError& error) {
    // The message lists all eight channels of the stream, with bare numbers for the three the
    // capture did not enable.
    EXPECT_EQ(std::string(error.what()),
              "session file " + path +
                  ": no logic channel \"D9\"; there are D0, D1, D2, D3, 4, "
                  "D5, 6, 7");
  }
}

TEST(SessionFileTest, WhatIsNoSessionFileIsRefusedNamingTheFile) {
  ScratchFolder folder;
  const std::string text = folder / "text.sr";
  diagram::testing::WriteWhole(text, "10:15:30.00 20\n");
  const std::string missing = folder / "missing.sr";
  struct Case {
    std::string path;
    std::string reason;
  };
  // The third path is the scratch folder itself, which exists but is a directory.
  for (const Case& c :
       {Case{text, "not a sigrok session file"}, Case{missing, "No such file or directory"},
        Case{folder / "", "not a regular file"}}) {
    SCOPED_TRACE(c.path);
    try {
      LoadSessionFile(SystemLogicLibrary(), c.path);
      ADD_FAILURE() << "accepted";
    } catch (const TraceError& error) {
      EXPECT_THAT(std::string(error.what()), HasSubstr("session file " + c.path + ": " + c.reason));
      EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
  }
}

TEST(SessionFileTest, AFileNotFinishedNeverAppears) {
  ScratchFolder folder;
  const std::string path = folder / "call.sr";
  {
    // The inner scope destroys the samples and the writer without a call to Finish, as an aborted
    // recording would.
    auto writer = SystemLogicLibrary().CreateSessionFile(path, LineLayout(1000));
    SessionFileSamples samples(*writer, 1000);
    samples.Change(0, 0x20);
    samples.Change(5'000'000, 0xA0);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // The folder must be empty too, so no partly written file may stay behind under another name.
  EXPECT_TRUE(std::filesystem::is_empty(folder / ""));
}

}  // namespace
}  // namespace veltrano
