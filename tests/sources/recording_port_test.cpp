// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/recording_port.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "doubles/fake_precise_clock.h"
#include "doubles/memory_recording_file.h"
#include "formats/trace.h"

namespace veltrano {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr year_month_day kDay{year(2026), month(12), day(23)};
constexpr year_month_day kNextDay{year(2026), month(12), day(24)};
constexpr std::int64_t kMs = 1'000;
constexpr std::int64_t kSecond = kMicrosecondsPerSecond;

constexpr std::int64_t At(int hours, int minutes, int seconds, std::int64_t microseconds) {
  return ((hours * 60LL + minutes) * 60 + seconds) * kSecond + microseconds;
}

const std::string kHeader = "# veltrano recording\n# port demo\n# date 2026-12-23\n";
// What a run's recording begins with: the header and the start mark at the time of its start.
std::string Begun(std::int64_t start = At(14, 58, 46, 0)) {
  return kHeader + FormatTraceMark(MarkKind::kStart, start);
}

// A port whose reads each take a step of the clock first: the scripted byte and how far the
// clock moves before it is read.
struct Reading {
  std::uint8_t value;
  std::int64_t after_us;
};
class SteppingPort : public StatusPort {
 public:
  SteppingPort(FakePreciseClock& clock, std::vector<Reading> readings)
      : clock_(clock), readings_(std::move(readings)) {}
  std::uint8_t ReadStatusPort() override {
    const Reading& reading = readings_[next_ < readings_.size() ? next_++ : readings_.size() - 1];
    clock_.Advance(reading.after_us);
    return reading.value;
  }
  std::size_t size() const { return readings_.size(); }

 private:
  FakePreciseClock& clock_;
  std::vector<Reading> readings_;
  std::size_t next_ = 0;
};

class RecordingPortTest : public testing::Test {
 protected:
  // The port over readings, recorded into file_ from 14:58:46.000000 on kDay.
  RecordingPort& Port(std::vector<Reading> readings, std::int64_t start = At(14, 58, 46, 0)) {
    clock_ = std::make_unique<FakePreciseClock>(LocalTime{kDay, start});
    auto source = std::make_unique<SteppingPort>(*clock_, std::move(readings));
    reads_ = source->size();
    port_ = std::make_unique<RecordingPort>(
        std::move(source),
        std::make_unique<Recording>(std::make_unique<MemoryRecordingFile>(file_), "demo", *clock_));
    return *port_;
  }
  std::vector<std::uint8_t> ReadAll() {
    std::vector<std::uint8_t> values;
    for (std::size_t i = 0; i < reads_; ++i) values.push_back(port_->ReadStatusPort());
    return values;
  }

  RecordedFile file_;
  std::unique_ptr<FakePreciseClock> clock_;
  std::unique_ptr<RecordingPort> port_;
  std::size_t reads_ = 0;
};

TEST_F(RecordingPortTest, EveryChangeOfTheWholeByteIsOneEventWithTheTimeOfItsRead) {
  Port({{0x20, 123'456}, {0x20, 5 * kMs}, {0xA0, 3 * kSecond}, {0xA7, 1}, {0xA7, 1}, {0x00, 1}});
  EXPECT_EQ(ReadAll(), (std::vector<std::uint8_t>{0x20, 0x20, 0xA0, 0xA7, 0xA7, 0x00}));
  EXPECT_EQ(file_.bytes, Begun() +
                             "14:58:46.123456 20\n"
                             "14:58:49.128456 A0\n"
                             "14:58:49.128457 A7\n"
                             "14:58:49.128459 00\n");
  EXPECT_EQ(port_->recording().events(), 4);
  // The header in one write, then one write per event.
  EXPECT_EQ(file_.appends.size(), 5u);
}

TEST_F(RecordingPortTest, EachEventIsWrittenBeforeItsByteIsHandedOn) {
  RecordingPort& port = Port({{0x20, 0}, {0xA0, kSecond}});
  port.ReadStatusPort();
  EXPECT_EQ(file_.bytes, Begun() + "14:58:46.000000 20\n");
  port.ReadStatusPort();
  EXPECT_EQ(file_.bytes, Begun() + "14:58:46.000000 20\n14:58:47.000000 A0\n");
}

// One file across midnight: the date line goes with the first event of the day, in its write.
TEST_F(RecordingPortTest, MidnightWritesADateLineWithTheEvent) {
  Port({{0x20, 0}, {0xA0, 2 * kSecond}, {0x20, 10 * kSecond}}, At(23, 59, 59, 0));
  ReadAll();
  EXPECT_EQ(file_.bytes, Begun(At(23, 59, 59, 0)) +
                             "23:59:59.000000 20\n"
                             "# date 2026-12-24\n00:00:01.000000 A0\n"
                             "00:00:11.000000 20\n");
  EXPECT_EQ(file_.appends[2], "# date 2026-12-24\n00:00:01.000000 A0\n");
}

// A clock put back within the day never takes an event back (the recording would read as the
// next day's): the events keep the last time until the clock has passed it, and the file says so.
TEST_F(RecordingPortTest, AClockPutBackHoldsTheTimeUntilItHasPassed) {
  Port({{0x20, 0}, {0xA0, -2 * kSecond}, {0xB0, kSecond}, {0x90, 2 * kSecond}, {0x80, -kSecond}},
       At(10, 0, 0, 0));
  ReadAll();
  const std::string kHeld =
      "# the clock was put back: the events keep the time above until it has passed again\n";
  EXPECT_EQ(file_.bytes, Begun(At(10, 0, 0, 0)) + "10:00:00.000000 20\n" + kHeld +
                             "10:00:00.000000 A0\n"
                             "10:00:00.000000 B0\n"
                             "10:00:01.000000 90\n" +
                             kHeld + "10:00:01.000000 80\n");
  EXPECT_NO_THROW(ParseTrace(file_.bytes, "held"));
}

// Made durable at most once a second while events come: the header at once, an event at once
// when the last sync is a second old, otherwise on the first read a second after it, and at the
// end.
TEST_F(RecordingPortTest, SyncsAtMostOnceASecondAndAtTheEnd) {
  RecordingPort& port = Port({{0x20, 100 * kMs},
                              {0xA0, 100 * kMs},
                              {0xA0, 700 * kMs},
                              {0xA0, 100 * kMs},
                              {0x20, 2 * kSecond},
                              {0xA0, 10 * kMs}});
  EXPECT_EQ(file_.syncs, 1);
  EXPECT_EQ(file_.synced, Begun());
  port.ReadStatusPort();  // 0.1 s after the header's sync
  port.ReadStatusPort();
  port.ReadStatusPort();  // 0.9 s
  EXPECT_EQ(file_.syncs, 1);
  EXPECT_TRUE(port.recording().sync_pending());
  port.ReadStatusPort();  // 1.0 s: the two events become durable on a read without a change
  EXPECT_EQ(file_.syncs, 2);
  EXPECT_EQ(file_.synced, file_.bytes);
  EXPECT_FALSE(port.recording().sync_pending());
  port.ReadStatusPort();  // 3.0 s: at once
  EXPECT_EQ(file_.syncs, 3);
  port.ReadStatusPort();  // 3.01 s: waits
  EXPECT_EQ(file_.syncs, 3);
  port.recording().Finish();
  EXPECT_EQ(file_.syncs, 4);
  EXPECT_EQ(file_.synced, file_.bytes);
  EXPECT_TRUE(file_.closed);
}

TEST_F(RecordingPortTest, AFailedWriteOrSyncIsThrownWithItsErrorOnce) {
  RecordingPort& port = Port({{0x20, 0}, {0xA0, 0}, {0x20, 2 * kSecond}});
  port.ReadStatusPort();
  file_.append_error = ENOSPC;
  try {
    port.ReadStatusPort();
    FAIL() << "no failure";
  } catch (const RecordingFailed& failure) {
    EXPECT_EQ(failure.os_error(), ENOSPC);
  }
  EXPECT_NO_THROW(port.recording().Finish());  // already told

  file_ = {};
  RecordingPort& again = Port({{0x20, 0}, {0xA0, 2 * kSecond}});
  again.ReadStatusPort();
  file_.sync_error = EIO;
  try {
    again.ReadStatusPort();
    FAIL() << "no failure";
  } catch (const RecordingFailed& failure) {
    EXPECT_EQ(failure.os_error(), EIO);
  }
}

TEST(RecordingTest, AFinalSyncThatFailsIsThrown) {
  FakePreciseClock clock({kDay, 0});
  RecordedFile file;
  Recording recording(std::make_unique<MemoryRecordingFile>(file), "demo", clock);
  file.sync_error = EIO;
  EXPECT_THROW(recording.Finish(), RecordingFailed);
}

// Each run is marked: its start after the header, its stop at the end (never before the last
// event, when the clock was put back). A run that appends to a file whose run before ended
// without its stop mark writes that mark first, at the last time the file shows.
TEST(RecordingTest, RunsAreMarkedAndAnUncleanEndBeforeIsClosedByTheNextRun) {
  FakePreciseClock clock({kDay, At(10, 0, 0, 0)});
  RecordedFile file;
  file.bytes = kHeader + "# start 09:00:00.000000\n09:30:00.250000 A0\n";  // killed after it
  {
    Recording recording(std::make_unique<MemoryRecordingFile>(file), "demo", clock);
    clock.Advance(kSecond);
    recording.Record(0x20);
    clock.Advance(-3 * kSecond);  // put back
    recording.Finish();
  }
  EXPECT_EQ(file.bytes, kHeader + "# start 09:00:00.000000\n09:30:00.250000 A0\n" +
                            "# stop 09:30:00.250000\n" + kHeader +
                            "# start 10:00:00.000000\n10:00:01.000000 20\n" +
                            "# stop 10:00:01.000000\n");
  EXPECT_EQ(file.synced, file.bytes);
  // A run that stopped cleanly needs nothing more.
  const std::string clean = file.bytes;
  clock.Advance(5 * kSecond);
  Recording again(std::make_unique<MemoryRecordingFile>(file), "demo", clock);
  EXPECT_EQ(file.bytes.substr(clean.size(), kHeader.size()), kHeader);
  EXPECT_NO_THROW(ParseTrace(file.bytes, "runs"));
}

// The date lines state the UTC offset, and a new one comes where it changes: the end of summer
// time repeats an hour of the local clock, which then neither holds the times nor reads back.
TEST(RecordingTest, DateLinesStateTheUtcOffsetAndItsChanges) {
  FakePreciseClock clock({kDay, At(2, 59, 0, 0), 2 * 3600});
  RecordedFile file;
  Recording recording(std::make_unique<MemoryRecordingFile>(file), "demo", clock);
  recording.Record(0x20);
  clock.Advance(59 * kSecond);
  recording.Record(0xA0);
  clock.Advance(kSecond);
  clock.SetUtcOffset(3600);  // 03:00 +02:00 is 02:00 +01:00
  clock.Advance(30 * kSecond);
  recording.Record(0x20);
  recording.Finish();
  EXPECT_EQ(file.bytes,
            "# veltrano recording\n# port demo\n# date 2026-12-23 +02:00\n"
            "# start 02:59:00.000000\n02:59:00.000000 20\n02:59:59.000000 A0\n"
            "# date 2026-12-23 +01:00\n02:00:30.000000 20\n# stop 02:00:30.000000\n");
  const std::vector<Observation> events = ParseTrace(file.bytes, "summer");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].time - events[1].time, 31 * kSecond);  // no hour back
}

// A file per day: today's at once, the next day's at the first event after midnight, the old one
// durable and closed before it; each begins with its header.
TEST(RecordingTest, ADayFileIsOpenedAtTheFirstEventOfTheDay) {
  FakePreciseClock clock({kDay, At(23, 59, 59, 0)});
  std::map<int, RecordedFile> files;  // by day of the month
  std::vector<unsigned> opened;
  Recording recording(
      [&](year_month_day date) {
        opened.push_back(static_cast<unsigned>(date.day()));
        return std::make_unique<MemoryRecordingFile>(files[static_cast<int>(opened.back())]);
      },
      "serial:/dev/ttyUSB0", clock);
  recording.Record(0x20);
  clock.Advance(2 * kSecond);
  recording.Record(0xA0);
  EXPECT_EQ(opened, (std::vector<unsigned>{23, 24}));
  EXPECT_EQ(recording.date(), kNextDay);
  EXPECT_TRUE(files[23].closed);
  EXPECT_EQ(files[23].synced, files[23].bytes);
  EXPECT_EQ(files[23].bytes,
            "# veltrano recording\n# port serial:/dev/ttyUSB0\n# date 2026-12-23\n"
            "# start 23:59:59.000000\n23:59:59.000000 20\n");
  EXPECT_EQ(files[24].bytes,
            "# veltrano recording\n# port serial:/dev/ttyUSB0\n# date 2026-12-24\n"
            "00:00:01.000000 A0\n");
}

// Across midnight too: a clock put back before the day the recording has reached holds the
// time, and no date line goes back.
TEST_F(RecordingPortTest, AClockPutBackAcrossMidnightHoldsTheTimeAndTheDate) {
  Port({{0x20, 0}, {0xA0, 2 * kSecond}, {0xB0, -10 * kSecond}, {0x90, 20 * kSecond}},
       At(23, 59, 59, 0));
  ReadAll();
  const std::string kHeld =
      "# the clock was put back: the events keep the time above until it has passed again\n";
  EXPECT_EQ(file_.bytes, Begun(At(23, 59, 59, 0)) +
                             "23:59:59.000000 20\n"
                             "# date 2026-12-24\n00:00:01.000000 A0\n" +
                             kHeld + "00:00:01.000000 B0\n" + "00:00:11.000000 90\n");
  EXPECT_NO_THROW(ParseTrace(file_.bytes, "held"));
}

// A file appended to: its last date and time are the event before (a restart with the clock
// behind holds the time), and a line its end cut short is taken off and kept in a comment, so
// that the header begins on a line of its own and the whole file reads.
TEST(RecordingTest, AFileAppendedToGoesOnFromItsLastTimeAndLosesItsTornLine) {
  const std::string kOld =
      "# veltrano recording\n# port demo\n# date 2026-12-24\n00:10:00.000000 20\n";
  struct Case {
    const char* name;
    std::string held;
    std::string before_header;
  };
  const Case cases[] = {
      {"WholeLines", kOld, ""},
      {"TornLine", kOld + "00:10:01.0000",
       "# a line cut short was taken off the end here: \"00:10:01.0000\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePreciseClock clock({kDay, At(23, 0, 0, 0)});  // the clock a day and more behind
    RecordedFile file;
    file.bytes = c.held;
    Recording recording(std::make_unique<MemoryRecordingFile>(file), "demo", clock);
    recording.Record(0xA0);
    clock.Advance(3600 * kSecond);  // 00:00 of the 24th: still behind
    recording.Record(0xB0);
    clock.Advance(3600 * kSecond);  // 01:00 of the 24th: past it
    recording.Record(0x90);
    const std::string kHeldComment =
        "# the clock was put back: the events keep the time above until it has passed again\n";
    // The run before ended with no stop mark: it gets one at its last time; the start mark of
    // this run is held at it too.
    EXPECT_EQ(file.bytes, kOld + c.before_header + "# stop 00:10:00.000000\n" +
                              "# veltrano recording\n# port demo\n# date 2026-12-24\n" +
                              "# start 00:10:00.000000\n" + kHeldComment +
                              "00:10:00.000000 A0\n00:10:00.000000 B0\n" + "01:00:00.000000 90\n");
    EXPECT_EQ(ParseTrace(file.bytes, "appended").size(), 4u);
  }
}

// A file whose name is gone (deleted, renamed) is noticed at the next sync and at the end; a
// file created for the recording whose header cannot be written is given up.
TEST(RecordingTest, AFileThatLostItsNameEndsTheRecordingAndAFailedHeaderGivesTheFileUp) {
  FakePreciseClock clock({kDay, 0});
  RecordedFile file;
  Recording recording(std::make_unique<MemoryRecordingFile>(file), "demo", clock);
  recording.Record(0x20);
  file.unnamed = true;
  clock.Advance(2 * kSecond);
  try {
    recording.Record(0xA0);
    FAIL() << "no failure";
  } catch (const RecordingFailed& failure) {
    EXPECT_EQ(failure.os_error(), ENOENT);
    EXPECT_EQ(std::string(failure.what()), kRecordingUnnamedText);
  }
  RecordedFile at_end;
  Recording ended(std::make_unique<MemoryRecordingFile>(at_end), "demo", clock);
  at_end.unnamed = true;
  EXPECT_THROW(ended.Finish(), RecordingFailed);

  RecordedFile unwritable;
  unwritable.append_error = EFBIG;
  EXPECT_THROW(Recording(std::make_unique<MemoryRecordingFile>(unwritable), "demo", clock),
               RecordingFailed);
  EXPECT_TRUE(unwritable.discarded);
}

// The host file: created new, refused when it exists, appended to on request.
class RecordingFileTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("veltrano-recording-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void WriteBytesTo(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static int OpenError(const std::string& path, ExistingRecording existing,
                       RecordingLink link = RecordingLink::kFollow) {
    try {
      OpenRecordingFile(path, existing, link);
    } catch (const RecordingOpenError& error) {
      return error.os_error();
    }
    return 0;
  }
  std::filesystem::path folder_;
};

TEST_F(RecordingFileTest, ANewFileIsCreatedAndAnExistingOneOnlyAppendedTo) {
  const std::string path = folder_ / "run.trace";
  {
    auto file = OpenRecordingFile(path, ExistingRecording::kRefuse);
    EXPECT_NO_THROW(file->Append("one\n"));
    EXPECT_NO_THROW(file->Sync());
  }
  EXPECT_EQ(OpenError(path, ExistingRecording::kRefuse), EEXIST);
  EXPECT_EQ(Contents(path), "one\n");
  {
    auto file = OpenRecordingFile(path, ExistingRecording::kAppend);
    EXPECT_NO_THROW(file->Append("two\n"));
  }
  EXPECT_EQ(Contents(path), "one\ntwo\n");
}

TEST_F(RecordingFileTest, OpenFailuresAndWriteFailuresGiveTheirErrno) {
  EXPECT_EQ(OpenError(folder_ / "missing" / "run.trace", ExistingRecording::kRefuse), ENOENT);
  EXPECT_EQ(OpenError(folder_, ExistingRecording::kAppend), EISDIR);
  EXPECT_EQ(OpenError(folder_, ExistingRecording::kRefuse), EISDIR);
  // A folder that is not there, named with its "/", is no folder.
  EXPECT_EQ(OpenError(folder_ / "nofolder/", ExistingRecording::kAppend), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "nofolder"));
  // A device or a FIFO (none reads it: the open would wait for ever) is no recording.
  if (::access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(OpenError("/dev/full", ExistingRecording::kAppend), kNotRegularFileError);
  }
  const std::string fifo = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenError(fifo, ExistingRecording::kAppend), kNotRegularFileError);
  // A write beyond the file size limit gives its errno, and nothing of it stays in the file.
  const std::string path = folder_ / "limited.trace";
  auto file = OpenRecordingFile(path, ExistingRecording::kRefuse);
  ASSERT_NO_THROW(file->Append("12:00:00.000000 20\n"));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 24;  // the second line is cut short at byte 24
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  int error = 0;
  try {
    file->Append("12:00:01.000000 A0\n");
  } catch (const RecordingFailed& failure) {
    error = failure.os_error();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(Contents(path), "12:00:00.000000 20\n");
  EXPECT_NO_THROW(file->Append("12:00:02.000000 B0\n"));
  EXPECT_EQ(Contents(path), "12:00:00.000000 20\n12:00:02.000000 B0\n");
}

// An open file is locked: a second recording of it is refused while the first is open.
TEST_F(RecordingFileTest, ASecondOpenOfAFileInUseIsRefused) {
  const std::string path = folder_ / "run.trace";
  {
    auto first = OpenRecordingFile(path, ExistingRecording::kRefuse);
    EXPECT_EQ(OpenError(path, ExistingRecording::kAppend), kLockedRecordingError);
  }
  EXPECT_EQ(OpenError(path, ExistingRecording::kAppend), 0);
}

// Day files are never opened through a symbolic link, dangling or not; a file the user names
// may be one.
TEST_F(RecordingFileTest, ALinkIsRefusedWhereLinksAreNotFollowed) {
  const auto target = folder_ / "target";
  WriteBytesTo(target, "kept\n");
  std::filesystem::create_symlink(target, folder_ / "link.trace");
  std::filesystem::create_symlink(folder_ / "nowhere", folder_ / "dangling.trace");
  for (const char* name : {"link.trace", "dangling.trace"}) {
    EXPECT_EQ(OpenError(folder_ / name, ExistingRecording::kAppend, RecordingLink::kRefuse), ELOOP)
        << name;
  }
  EXPECT_EQ(Contents(target), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "nowhere"));
  auto followed = OpenRecordingFile(folder_ / "link.trace", ExistingRecording::kAppend);
  EXPECT_NO_THROW(followed->Append("more\n"));
  EXPECT_EQ(Contents(target), "kept\nmore\n");
  EXPECT_TRUE(followed->StillNamed());
}

// What a file held is read back and can be cut; a file whose name is gone says so; a file this
// open created is removed when it is given up, one that existed never.
TEST_F(RecordingFileTest, ReadBackCutBackStillNamedAndDiscard) {
  const std::string path = folder_ / "run.trace";
  WriteBytesTo(path, "10:00:00.000000 20\n10:00:0");
  {
    auto file = OpenRecordingFile(path, ExistingRecording::kAppend);
    std::string contents;
    EXPECT_NO_THROW(file->ReadBack(contents));
    EXPECT_EQ(contents, "10:00:00.000000 20\n10:00:0");
    EXPECT_NO_THROW(file->CutBack(7));
    EXPECT_NO_THROW(file->Append("10:00:01.000000 A0\n"));
    EXPECT_EQ(Contents(path), "10:00:00.000000 20\n10:00:01.000000 A0\n");
    EXPECT_TRUE(file->StillNamed());
    file->Discard();  // not made by this open: stays
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  const std::string created = folder_ / "new.trace";
  {
    auto file = OpenRecordingFile(created, ExistingRecording::kRefuse);
    std::string contents = "x";
    EXPECT_NO_THROW(file->ReadBack(contents));
    EXPECT_EQ(contents, "");
    file->Discard();
  }
  EXPECT_FALSE(std::filesystem::exists(created));
  for (bool renamed : {false, true}) {
    auto file = OpenRecordingFile(path, ExistingRecording::kAppend);
    if (renamed) {
      std::filesystem::rename(path, folder_ / "moved.trace");
    } else {
      std::filesystem::remove(path);
    }
    EXPECT_FALSE(file->StillNamed()) << renamed;
    if (renamed) {
      WriteBytesTo(path, "another file\n");  // the name now leads elsewhere
      EXPECT_FALSE(file->StillNamed());
    }
  }
}

}  // namespace
}  // namespace veltrano
