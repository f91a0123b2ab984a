// SPDX-License-Identifier: GPL-3.0-or-later
// The LogFile's buffer, blocks, replacement and failures, on the in-memory drive C.
#include "apps/monitor/logfile/log_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "doubles/memory_file_system.h"
#include "apps/monitor/logfile/run_doubles.h"

namespace veltrano {
namespace {

using Call = MemoryFileSystem::Call;
using Log = std::vector<std::string>;

// Files are opened by the typed name and looked up by the canonical one, so the tests also pass
// through the change to upper case.
constexpr char kRun1[] = "C:\\DECODE\\RUN1.TXT";
constexpr char kRun1Typed[] = "C:\\DECODE\\run1.TXT";
constexpr FailureLocation kWriting = location::kRecordWrite;

// Bytes that show where each came from: no two blocks of a stream are alike.
std::string Stream(std::size_t size, char first = 'a') {
  std::string bytes;
  // The letters run from 'a' to 'w' and start again. 512 is 22 * 23 + 6, so the second block
  // starts at 'g' and the third at 'm', and a lost, repeated or swapped block shows up in a
  // comparison.
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(first + i % 23));
  return bytes;
}

// Each test gets a new in-memory disk with a DECODE folder and drives a LogFile through Create,
// WriteText and Close. Results are read in two ways: Contents gives the bytes on the disk, and log
// gives the order of the calls that put them there. Failures are armed with FailNext and checked
// with ExpectFailure, which takes the error and the location expected in the report.
class LogFileTest : public testing::Test {
 protected:
  // The default of 1 MiB is far more than these tests write, so the disk fills only where a
  // derived fixture passes a small size. The folder has to be there, since opening a file in a
  // missing one fails with "path not found".
  explicit LogFileTest(std::size_t disk_size = 1 << 20) : files_(disk_size) {
    files_.AddFolder("C:\\DECODE");
  }

  std::unique_ptr<LogFile> Create(const char* path = kRun1Typed) {
    return LogFile::CreateLogFile(path, files_, run_.ending);
  }

  // Writes the bytes in pieces of `piece` bytes.
  static void WriteInPieces(LogFile& log_file, const std::string& bytes, std::size_t piece) {
    // substr shortens the last piece: 512 bytes in pieces of 37 make 13 whole pieces and one of
    // 31. A piece of 0 would loop forever.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      log_file.WriteText(std::string_view(bytes).substr(at, piece), kWriting);
    }
  }

  // Must stay ahead of run_, which is constructed from it.
  MemoryFileSystem files_;
  RunDoubles run_{files_};
};

TEST_F(LogFileTest, CreatesTheFileUnderItsCanonicalName) {
  std::unique_ptr<LogFile> log_file = Create();
  EXPECT_TRUE(log_file->is_open());
  EXPECT_EQ(log_file->canonical_path(), kRun1);
  EXPECT_TRUE(files_.Exists(kRun1));
  log_file->WriteText("RUN", kWriting);
  log_file->EndLine(kWriting);
  log_file->Close(location::kCloseLogFile);
  EXPECT_FALSE(log_file->is_open());
  EXPECT_EQ(files_.Contents(kRun1), "RUN\r\n");
  EXPECT_EQ(files_.open_files(), 0u);
  EXPECT_EQ(run_.output.bytes(), "");  // no report
}

TEST_F(LogFileTest, BlocksAreExactly512BytesAndGoOutOnlyWhenAByteFollows) {
  std::unique_ptr<LogFile> log_file = Create();
  std::string bytes = Stream(512 * 3 + 100);
  // A full buffer stays in memory until the next byte comes.
  WriteInPieces(*log_file, bytes.substr(0, 512), 37);
  // Neither the open nor the 512 gathered bytes have caused a logged call so far.
  EXPECT_EQ(files_.log(), Log{});
  WriteInPieces(*log_file, bytes.substr(512, 1), 1);
  // Byte 513 sends out the full buffer, and the cut comes just before this first write.
  EXPECT_EQ(files_.log(), (Log{"cut", "write 512"}));
  // A text longer than the buffer is split at the block boundaries.
  log_file->WriteText(std::string_view(bytes).substr(513), kWriting);
  // The last text had 1123 bytes: 511 joined the byte already waiting, 512 made the third block,
  // and the remaining 100 are left for Close to write.
  log_file->Close(location::kCloseLogFile);
  EXPECT_EQ(files_.log(), (Log{"cut", "write 512", "write 512", "write 512", "write 100",
                               "seek end", "sync", "close"}));
  EXPECT_EQ(files_.Contents(kRun1), bytes);
}

TEST_F(LogFileTest, AnExistingFileStaysAsItWasUntilTheFirstBlock) {
  const std::string old = std::string(2000, 'X');
  files_.AddFile(kRun1, old);
  std::unique_ptr<LogFile> log_file = Create();
  std::string bytes = Stream(700);
  log_file->WriteText(std::string_view(bytes).substr(0, 512), kWriting);
  EXPECT_EQ(files_.Contents(kRun1), old);  // opened, not emptied
  log_file->WriteText(std::string_view(bytes).substr(512), kWriting);
  // The length matters as much as the bytes: without the cut, 1488 old X's would still follow the
  // new block. The other 188 bytes wait in the buffer.
  EXPECT_EQ(files_.Contents(kRun1), bytes.substr(0, 512));  // cut at the first block
  log_file->Close(location::kCloseLogFile);
  EXPECT_EQ(files_.Contents(kRun1), bytes);
}

TEST_F(LogFileTest, CloseMakesTheCutWhenNoBlockWasWritten) {
  struct Case {
    const char* name;
    std::string written;
  };
  const Case cases[] = {{"headings only", "HEADINGS\r\n"}, {"nothing written", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files_.AddFile(kRun1, std::string(3000, 'X'));
    std::unique_ptr<LogFile> log_file = Create();
    // Both texts, of 10 and 0 bytes, fit in the buffer, so no block write has made the cut by the
    // time Close is called.
    log_file->WriteText(c.written, kWriting);
    log_file->Close(location::kCloseLogFile);
    EXPECT_EQ(files_.Contents(kRun1), c.written);
  }
}

TEST_F(LogFileTest, TheCutIsMadeOnceOnly) {
  files_.AddFile(kRun1, std::string(5000, 'X'));
  std::unique_ptr<LogFile> log_file = Create();
  std::string bytes = Stream(512 * 4);
  // 2048 bytes are exactly four blocks. Three go out here, and the fourth, full but with no byte
  // after it, waits for Close.
  WriteInPieces(*log_file, bytes, 50);
  log_file->Close(location::kCloseLogFile);
  int cuts = 0;
  for (const std::string& call : files_.log()) cuts += call == "cut" ? 1 : 0;
  EXPECT_EQ(cuts, 1);
  EXPECT_EQ(files_.log().front(), "cut");
  EXPECT_EQ(files_.Contents(kRun1), bytes);
}

TEST_F(LogFileTest, NothingIsWrittenAfterClose) {
  std::unique_ptr<LogFile> log_file = Create();
  log_file->WriteText("RUN", kWriting);
  log_file->Close(location::kCloseLogFile);
  // 600 bytes are more than a buffer holds, so a closed log file that still gathered text would
  // show a block here. The calls after Close must also end quietly, without a failure report.
  log_file->WriteText(Stream(600), kWriting);
  log_file->EndLine(kWriting);
  log_file->Close(location::kCloseLogFile);
  EXPECT_EQ(files_.Contents(kRun1), "RUN");
}

TEST_F(LogFileTest, EndRunClosesTheOpenFileWithWhatWasGathered) {
  files_.AddFile(kRun1, std::string(3000, 'X'));
  std::unique_ptr<LogFile> log_file = Create();
  std::string bytes = Stream(600);
  // 512 bytes go to the disk and 88 stay in the buffer. The ending has to write those 88 for the
  // comparison below to hold.
  log_file->WriteText(bytes, kWriting);
  // A failure elsewhere (the port, say): the ending closes the file as Close would.
  ExpectFailure(
      run_, [&] { run_.ending.FailureReport(ErrorNumber::kDeviceIoError, location::kCaptureRead); },
      ErrorNumber::kDeviceIoError, location::kCaptureRead);
  EXPECT_FALSE(log_file->is_open());
  EXPECT_EQ(files_.Contents(kRun1), bytes);
  EXPECT_EQ(files_.open_files(), 0u);
}

// What CreateLogFile meets, and what it leaves.
TEST_F(LogFileTest, OpeningFailures) {
  struct Case {
    const char* name;
    const char* path;
    std::function<void(MemoryFileSystem&)> setup;
    ErrorNumber error;
    FailureLocation location;
  };
  auto none = [](MemoryFileSystem&) {};
  // The location separates two stages: a name that cannot be made canonical fails at
  // kCanonicalPath, everything later at kOpenLogFile. ENOSPC while creating means no room for a
  // directory entry and gives kTooManyFiles, whereas the same code on a block write gives
  // kDiskFull.
  const Case cases[] = {
      {"nine characters", "C:\\DECODE\\abcdefghi.TXT", none, ErrorNumber::kBadFileName,
       location::kCanonicalPath},
      {"above the root", "C:\\DECODE\\..\\..\\run1.TXT", none, ErrorNumber::kBadFileName,
       location::kCanonicalPath},
      {"missing subfolder", "C:\\DECODE\\old\\run1.TXT", none, ErrorNumber::kPathNotFound,
       location::kOpenLogFile},
      {"subfolder is a file", "C:\\DECODE\\old\\run1.TXT",
       [](MemoryFileSystem& f) { f.AddFile("C:\\DECODE\\OLD", ""); }, ErrorNumber::kPathNotFound,
       location::kOpenLogFile},
      {"read-only file", kRun1Typed,
       [](MemoryFileSystem& f) { f.AddFile(kRun1, "OLD", /*read_only=*/true); },
       ErrorNumber::kPathFileAccessError, location::kOpenLogFile},
      {"folder of that name", kRun1Typed, [](MemoryFileSystem& f) { f.AddFolder(kRun1); },
       ErrorNumber::kPathFileAccessError, location::kOpenLogFile},
      {"no free handle", kRun1Typed,
       [](MemoryFileSystem& f) { f.FailNext(Call::kOpenForWrite, EMFILE); },
       ErrorNumber::kTooManyFiles, location::kOpenLogFile},
      {"directory full", kRun1Typed, [](MemoryFileSystem& f) { f.FailNext(Call::kCreate, ENOSPC); },
       ErrorNumber::kTooManyFiles, location::kOpenLogFile},
      {"creation refused", kRun1Typed,
       [](MemoryFileSystem& f) { f.FailNext(Call::kCreate, EACCES); },
       ErrorNumber::kPathFileAccessError, location::kOpenLogFile},
      {"write-protected", kRun1Typed, [](MemoryFileSystem& f) { f.FailNext(Call::kCreate, EROFS); },
       ErrorNumber::kPermissionDenied, location::kOpenLogFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new disk for each case keeps its setup and its armed failure away from the next one.
    MemoryFileSystem files;
    files.AddFolder("C:\\DECODE");
    c.setup(files);
    // Taken after the setup, so a case that puts a file or folder in the way is compared with that
    // state.
    std::string before = files.Contents(kRun1);
    bool existed = files.Exists(kRun1);
    RunDoubles run(files);
    ExpectFailure(
        run, [&] { LogFile::CreateLogFile(c.path, files, run.ending); }, c.error, c.location);
    EXPECT_EQ(files.Exists(kRun1), existed);   // nothing created
    EXPECT_EQ(files.Contents(kRun1), before);  // nothing changed
    EXPECT_FALSE(files.Exists("C:\\DECODE\\OLD\\RUN1.TXT"));
    EXPECT_EQ(files.open_files(), 0u);
  }
}

TEST_F(LogFileTest, ARefusedBlockIsLostAndTheEndingClosesTheFile) {
  struct Case {
    int os_error;
    ErrorNumber error;
  };
  const Case cases[] = {{ENOSPC, ErrorNumber::kDiskFull},
                        {EIO, ErrorNumber::kDeviceIoError},
                        {EAGAIN, ErrorNumber::kPermissionDenied}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os_error);
    MemoryFileSystem files;
    files.AddFolder("C:\\DECODE");
    RunDoubles run(files);
    std::unique_ptr<LogFile> log_file = LogFile::CreateLogFile(kRun1Typed, files, run.ending);
    std::string bytes = Stream(512 * 3);
    log_file->WriteText(std::string_view(bytes).substr(0, 1024), kWriting);
    // Armed only now, when the first block is out and the second sits full in the buffer. The next
    // byte, number 1025, therefore meets the refusal.
    files.FailNext(Call::kWrite, c.os_error);
    ExpectFailure(
        run, [&] { log_file->WriteText(std::string_view(bytes).substr(1024), kWriting); }, c.error,
        kWriting);
    // The first block stays, the refused second is lost, nothing was gathered since.
    EXPECT_EQ(files.Contents(kRun1), bytes.substr(0, 512));
    EXPECT_FALSE(log_file->is_open());
    // The refused write is logged too, which makes two. A third would mean that the ending had
    // tried the lost block again or written text from after it.
    EXPECT_EQ(files.log(), (Log{"cut", "write 512", "write 512", "seek end", "sync", "close"}));
  }
}

TEST_F(LogFileTest, AFailedCutAddsNothingToTheOldContents) {
  files_.AddFile(kRun1, "OLD CONTENTS");
  std::unique_ptr<LogFile> log_file = Create();
  // Byte 513 calls for the cut, which is refused before the block is written. The ending must then
  // close the file without putting the gathered bytes over or after the old ones.
  files_.FailNext(Call::kCut, EPERM);
  ExpectFailure(
      run_, [&] { log_file->WriteText(Stream(513), kWriting); }, ErrorNumber::kPathFileAccessError,
      kWriting);
  EXPECT_EQ(files_.Contents(kRun1), "OLD CONTENTS");
  EXPECT_FALSE(log_file->is_open());
}

TEST_F(LogFileTest, FailuresInsideCloseCloseTheFileAtOnce) {
  struct Case {
    Call call;
    int os_error;
    ErrorNumber error;
  };
  // Listed in the order in which Close makes the calls: write, seek to the end, sync, close.
  const Case cases[] = {{Call::kWrite, EIO, ErrorNumber::kDeviceIoError},
                        {Call::kSeekEnd, EIO, ErrorNumber::kDeviceIoError},
                        {Call::kSync, EIO, ErrorNumber::kDeviceIoError},
                        {Call::kSync, ENOSPC, ErrorNumber::kDiskFull},
                        {Call::kClose, EIO, ErrorNumber::kDeviceIoError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.call) << " errno " << c.os_error);
    MemoryFileSystem files;
    files.AddFolder("C:\\DECODE");
    RunDoubles run(files);
    std::unique_ptr<LogFile> log_file = LogFile::CreateLogFile(kRun1Typed, files, run.ending);
    // Eight bytes stay in the buffer, so the first write happens inside Close and the armed
    // failure cannot strike earlier.
    log_file->WriteText("HEADINGS", kWriting);
    files.FailNext(c.call, c.os_error);
    ExpectFailure(
        run, [&] { log_file->Close(location::kCloseLogFile); }, c.error, location::kCloseLogFile);
    EXPECT_FALSE(log_file->is_open());
    // Holds for the kClose case as well: a close that reports an error still gives up the handle.
    EXPECT_EQ(files.open_files(), 0u);
    // Closed once, by Close itself: the ending found nothing open.
    EXPECT_EQ(files.log().back(), "close");
    int closes = 0;
    for (const std::string& call : files.log()) closes += call == "close" ? 1 : 0;
    EXPECT_EQ(closes, 1);
  }
}

// A disk of 1000 bytes takes one whole block and 488 bytes of the second, so a write is cut short
// without FailNext.
class FullDiskTest : public LogFileTest {
 protected:
  FullDiskTest() : LogFileTest(1000) {}
};

TEST_F(FullDiskTest, ABlockTakenInPartClosesTheFileWithWhatTheDiskTook) {
  std::unique_ptr<LogFile> log_file = Create();
  std::string bytes = Stream(1200);
  // The second block goes out at byte 1025, inside the 26th piece. The failure ends the loop
  // there, and the later pieces are never offered.
  ExpectFailure(
      run_, [&] { WriteInPieces(*log_file, bytes, 40); }, ErrorNumber::kDiskFull, kWriting);
  EXPECT_FALSE(log_file->is_open());
  EXPECT_EQ(files_.Contents(kRun1), bytes.substr(0, 1000));
  // Closed at once after the short write; the ending had nothing more to write or close.
  EXPECT_EQ(files_.log(), (Log{"cut", "write 512", "write 512", "seek end", "sync", "close"}));
}

TEST_F(FullDiskTest, ABlockTakenInPartAtCloseIsDiskFull) {
  std::unique_ptr<LogFile> log_file = Create();
  std::string bytes = Stream(1010);
  // The first block fits, so this call succeeds and leaves 498 bytes. Close can place 488 of them,
  // and the last 10 are lost.
  log_file->WriteText(bytes, kWriting);
  ExpectFailure(
      run_, [&] { log_file->Close(location::kCloseLogFile); }, ErrorNumber::kDiskFull,
      location::kCloseLogFile);
  EXPECT_EQ(files_.Contents(kRun1), bytes.substr(0, 1000));
  EXPECT_EQ(files_.open_files(), 0u);
}

}  // namespace
}  // namespace veltrano
