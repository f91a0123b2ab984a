// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/record/recorder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doubles/fake_precise_clock.h"
#include "doubles/memory_recording_file.h"
#include "formats/day_files.h"
#include "apps/record/status_line.h"

namespace veltrano {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr std::int64_t kSecond = kMicrosecondsPerSecond;

TEST(DayFilesTest, EachDayHasItsFileInTheFolder) {
  EXPECT_EQ(DayFileName({year(2026), month(12), day(23)}), "2026-12-23.trace");
  EXPECT_EQ(DayFileName({year(2027), month(1), day(2)}), "2027-01-02.trace");
  EXPECT_EQ(DayFilePath("/var/lib/veltrano/trunk1", {year(2027), month(1), day(2)}),
            "/var/lib/veltrano/trunk1/2027-01-02.trace");
}

// Forward a is presented inverted on bit 7; the line shows every bit at its true level.
TEST(StatusLineTest, BitsAtTheirTrueLevels) {
  struct Case {
    std::uint8_t status;
    const char* bits;
  };
  for (const Case& c :
       {Case{0x00, "1-0 0-0"}, Case{0x80, "0-0 0-0"}, Case{0x20, "1-0 1-0"}, Case{0xA0, "0-0 1-0"},
        Case{0x70, "1-1 1-1"}, Case{0xFF, "0-1 1-1"}, Case{0x0F, "1-0 0-0"}}) {
    EXPECT_EQ(SignallingBitsText(c.status), c.bits) << int(c.status);
  }
}

TEST(StatusLineTest, ElapsedEventsBitsAndTheFileWithinTheWidth) {
  EXPECT_EQ(StatusLineText(3723, 1234, 0x20, "run.trace", 80),
            "recording 1:02:03  events 1234  bits 1-0 1-0  run.trace");
  EXPECT_EQ(StatusLineText(0, 0, std::nullopt, "run.trace", 80),
            "recording 0:00:00  events 0  bits ?-? ?-?  run.trace");
  EXPECT_EQ(StatusLineText(90000, 7, 0xA0, "x", 80),
            "recording 25:00:00  events 7  bits 0-0 1-0  x");
  // Too long: the file loses its beginning, never in the middle of a character.
  const std::string line =
      StatusLineText(5, 1, 0x20, "/var/lib/veltrano/trunk1/2026-12-23.trace", 60);
  EXPECT_EQ(line, "recording 0:00:05  events 1  bits 1-0 1-0  ...26-12-23.trace");
  EXPECT_EQ(line.size(), 60u);
  EXPECT_EQ(StatusLineText(5, 1, 0x20, "/записи/день.trace", 54),
            "recording 0:00:05  events 1  bits 1-0 1-0  ...ь.trace");
  EXPECT_EQ(StatusLineText(5, 1, 0x20, "run.trace", 10), "recording ");
}

// The line's port: scripted bytes, each read a step of the clock; the stop flag is raised after
// the last.
class ScriptedLine : public StatusPort {
 public:
  ScriptedLine(FakePreciseClock& clock, std::vector<std::uint8_t> values, std::int64_t step_us,
               volatile std::sig_atomic_t& stop)
      : clock_(clock), values_(std::move(values)), step_us_(step_us), stop_(stop) {}
  std::uint8_t ReadStatusPort() override {
    clock_.Advance(step_us_);
    const std::uint8_t value = values_[next_];
    if (++next_ == values_.size()) stop_ = 1;
    return value;
  }

 private:
  FakePreciseClock& clock_;
  std::vector<std::uint8_t> values_;
  std::size_t next_ = 0;
  std::int64_t step_us_;
  volatile std::sig_atomic_t& stop_;
};

struct ShownLines : StatusDisplay {
  void Show(std::string_view line) override { shown.emplace_back(line); }
  void End() override { ended = true; }
  std::vector<std::string> shown;
  bool ended = false;
};

// Ten reads 0.3 s apart, across midnight, into a file a day; a status line each second.
TEST(RecorderTest, RecordsUntilStoppedWithTheStatusLineAboutOnceASecond) {
  FakePreciseClock clock({{year(2026), month(12), day(23)}, 86400 * kSecond - kSecond});
  std::map<unsigned, RecordedFile> files;
  volatile std::sig_atomic_t stop = 0;
  RecordingPort port(
      std::make_unique<ScriptedLine>(
          clock,
          std::vector<std::uint8_t>{0x20, 0x20, 0xA0, 0xA0, 0xA0, 0xB0, 0xB0, 0xB0, 0xB0, 0x20},
          300'000, stop),
      std::make_unique<Recording>(
          [&](year_month_day date) {
            return std::make_unique<MemoryRecordingFile>(files[static_cast<unsigned>(date.day())]);
          },
          "demo", clock));
  ShownLines status;
  int still_reads = 0;
  RecordUntilStopped({port, clock, stop, [&] { return DayFileName(port.recording().date()); },
                      &status, [&] { ++still_reads; }, 80});

  EXPECT_EQ(still_reads, 6);
  EXPECT_EQ(port.recording().events(), 4);
  EXPECT_EQ(files[23].bytes,
            "# veltrano recording\n# port demo\n# date 2026-12-23\n# start 23:59:59.000000\n"
            "23:59:59.300000 20\n23:59:59.900000 A0\n");
  // The next day's file goes on with the run: its header alone, and the stop mark at the end.
  EXPECT_EQ(files[24].bytes,
            "# veltrano recording\n# port demo\n# date 2026-12-24\n"
            "00:00:00.800000 B0\n00:00:02.000000 20\n# stop 00:00:02.000000\n");
  EXPECT_TRUE(files[24].closed);
  EXPECT_EQ(files[24].synced, files[24].bytes);
  // At the first read, at the first reads a second after the line before (1.5 s, 2.7 s), and at
  // the end.
  EXPECT_EQ(status.shown, (std::vector<std::string>{
                              "recording 0:00:00  events 1  bits 1-0 1-0  2026-12-23.trace",
                              "recording 0:00:01  events 2  bits 0-0 1-0  2026-12-23.trace",
                              "recording 0:00:02  events 3  bits 0-0 1-1  2026-12-24.trace",
                              "recording 0:00:03  events 4  bits 1-0 1-0  2026-12-24.trace",
                          }));
  EXPECT_TRUE(status.ended);
}

}  // namespace
}  // namespace veltrano
