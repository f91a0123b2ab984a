// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder on a live E1 span whose capture fails during the recording: the failure is the
// device's, told as a device gone away (not as a refusal of the --port setting), with every
// channel's file ending in the mark of where the watch stopped.
#include "apps/record/span_recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/e1_streams.h"
#include "doubles/fake_periodic_wakeup.h"
#include "doubles/fake_precise_clock.h"
#include "doubles/fake_stop_requests.h"
#include "doubles/memory_output.h"
#include "doubles/memory_recording_files.h"
#include "doubles/memory_span_inputs.h"
#include "doubles/scripted_port_opener.h"

namespace veltrano {
namespace {

using e1_streams::BuildDirection;

struct SpanRecorder {
  FakePreciseClock clock{{{std::chrono::year(2026), std::chrono::month(3), std::chrono::day(1)},
                          8 * 3600 * kMicrosecondsPerSecond}};
  ScriptedPortOpener ports;
  MemoryRecordingFiles files;
  FakeStopRequests stop;
  FakePeriodicWakeup wakeup;
  MemoryOutput errors;
  MemoryOctetFiles octet_files;
  MemoryCaptures captures;
  SpanOpeners spans{octet_files, captures};
  RecorderMachine machine{ports, files, clock, stop, wakeup, nullptr, 80, errors, &spans};
};

// Two seconds of the designed calls as a capture of two pseudowires.
std::string DesignedCapture() {
  const std::vector<e1_streams::ChannelCourse> calls = e1_streams::DesignedCalls();
  const std::int64_t frames = 2 * 8000;
  return e1_streams::BuildSatopPcap(BuildDirection(calls, e1::Direction::kForward, frames),
                                    BuildDirection(calls, e1::Direction::kBackward, frames),
                                    {.start_us = 1'772'352'000'000'000});
}

TEST(SpanRecordingTest, ACaptureThatFailsDuringTheRecordingIsTheDevicesFailure) {
  SpanRecorder recorder;
  std::string capture = DesignedCapture();
  capture.resize(capture.size() - 10);  // the last packet cut short: the capture fails there
  recorder.captures.captures["eth9"] = capture;
  recorder.files.folders.insert("out");

  EXPECT_EQ(RecordSpanRun({"satop-live:eth9", {"out"}}, recorder.machine), kFailureExitCode);
  const std::string errors = recorder.errors.bytes();
  EXPECT_EQ(errors.substr(errors.find('\n') + 1),  // after the line of the flows found
            "veltrano-record: satop-live:eth9: the device went away: capture: truncated dump "
            "file\n");
  for (const char* path : {"out/ch01.trace", "out/ch17.trace", "out/ch02.trace"}) {
    SCOPED_TRACE(path);
    const RecordedFile& file = recorder.files.files[path];
    EXPECT_TRUE(file.bytes.starts_with("# veltrano recording\n"));
    const std::size_t stop = file.bytes.rfind("\n# stop ");
    ASSERT_NE(stop, std::string::npos);
    EXPECT_EQ(file.bytes.find('\n', stop + 1), file.bytes.size() - 1);  // the last line
  }
  // What came before the failure is in the channel's file, the stop mark after it.
  EXPECT_NE(recorder.files.files["out/ch01.trace"].bytes.find(" 20\n# stop "), std::string::npos);
}

// The same capture whole is recorded to its end.
TEST(SpanRecordingTest, TheWholeCaptureIsRecordedToItsEnd) {
  SpanRecorder recorder;
  recorder.captures.captures["eth9"] = DesignedCapture();
  recorder.files.folders.insert("out");
  EXPECT_EQ(RecordSpanRun({"satop-live:eth9", {"out"}}, recorder.machine), kRecordedExitCode);
  EXPECT_EQ(recorder.errors.bytes().find("went away"), std::string::npos);
}

}  // namespace
}  // namespace veltrano
