// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's error codes as the operator meets them: each code, given by the file
// services at one step of the log file, ends the run with its report, byte for byte on the
// redirected standard output.
#include "apps/monitor/logfile/os_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "doubles/memory_file_system.h"
#include "apps/monitor/logfile/log_file.h"
#include "apps/monitor/logfile/run_doubles.h"

namespace veltrano {
namespace {

using Call = MemoryFileSystem::Call;

constexpr char kRun1[] = "C:\\DECODE\\RUN1.TXT";
constexpr int kUnknown = 4095;  // no errno value

// Where the file services give the code, and the address the report then shows.
enum class Step {
  kFolder,  // a folder on the way to the file, at the open
  kOpen,    // opening the existing file
  kCreate,  // creating the missing file
  kWrite,   // a block write of a change record
  kClose,   // making the file durable at the close
};

const char* AddressOf(Step step) {
  switch (step) {
    case Step::kFolder:
    case Step::kOpen:
    case Step::kCreate:
      return "0D6A:01A8";  // CreateLogFile
    case Step::kWrite:
      return "0D6A:0240";  // WriteChangeRecord
    case Step::kClose:
      return "0D6A:0280";  // the close at the end of capture
  }
  return "";
}

// Runs the log file up to the step, with the code given there, to the end of the run.
void ProvokeAt(Step step, int os_error, MemoryFileSystem& files, RunDoubles& run) {
  files.AddFolder("C:\\DECODE");
  if (step == Step::kOpen) files.AddFile(kRun1, "OLD");
  if (step == Step::kFolder) files.FailNext(Call::kOpenForWrite, os_error, /*in_folder=*/true);
  if (step == Step::kOpen) files.FailNext(Call::kOpenForWrite, os_error);
  if (step == Step::kCreate) files.FailNext(Call::kCreate, os_error);
  std::unique_ptr<LogFile> log_file =
      LogFile::CreateLogFile("C:\\DECODE\\run1.TXT", files, run.ending);
  if (step == Step::kWrite) {
    files.FailNext(Call::kWrite, os_error);
    log_file->WriteText(std::string(kLogBufferSize + 1, 'x'), location::kRecordWrite);
  }
  if (step == Step::kClose) {
    log_file->WriteText("HEADINGS", location::kRecordWrite);
    files.FailNext(Call::kSync, os_error);
    log_file->Close(location::kCloseLogFile);
  }
}

struct Case {
  int os_error;
  Step step;
  const char* text;
};

constexpr Step kFolder = Step::kFolder;
constexpr Step kOpen = Step::kOpen;
constexpr Step kCreate = Step::kCreate;
constexpr Step kWrite = Step::kWrite;
constexpr Step kClose = Step::kClose;

constexpr Case kCases[] = {
    // A folder that is missing, or is no folder.
    {ENOENT, kFolder, "Path not found"},
    {ENOTDIR, kFolder, "Path not found"},
    {ELOOP, kFolder, "Path not found"},
    {EACCES, kFolder, "Path/File access error"},
    {kUnknown, kFolder, "Path not found"},
    // The file may not be written, or cannot be created.
    {EACCES, kOpen, "Path/File access error"},
    {EPERM, kOpen, "Path/File access error"},
    {EISDIR, kOpen, "Path/File access error"},
    {EACCES, kCreate, "Path/File access error"},
    {EEXIST, kCreate, "Path/File access error"},
    {kUnknown, kCreate, "Path/File access error"},
    {EACCES, kWrite, "Path/File access error"},
    {EPERM, kWrite, "Path/File access error"},
    {kUnknown, kWrite, "Path/File access error"},
    // A name the disk refuses.
    {EINVAL, kCreate, "Bad file name"},
    {EILSEQ, kCreate, "Bad file name"},
    // The write-protected disk, a lock or a sharing refusal.
    {EROFS, kOpen, "Permission denied"},
    {EROFS, kCreate, "Permission denied"},
    {EROFS, kWrite, "Permission denied"},
    {EAGAIN, kWrite, "Permission denied"},
    {EWOULDBLOCK, kOpen, "Permission denied"},
    {EDEADLK, kWrite, "Permission denied"},
    {ETXTBSY, kOpen, "Permission denied"},
    {EBUSY, kOpen, "Permission denied"},
    // No free handle, no room for a new directory entry, or an open refused for another reason.
    {EMFILE, kOpen, "Too many files"},
    {ENFILE, kOpen, "Too many files"},
    {EMFILE, kFolder, "Too many files"},
    {ENOSPC, kCreate, "Too many files"},
    {EDQUOT, kCreate, "Too many files"},
    {EMLINK, kCreate, "Too many files"},
    {kUnknown, kOpen, "Too many files"},
    // The disk is full while writing (and while closing, where a network disk reports it).
    {ENOSPC, kWrite, "Disk full"},
    {EDQUOT, kWrite, "Disk full"},
    {EFBIG, kWrite, "Disk full"},
    {ENOSPC, kClose, "Disk full"},
    // Device and medium errors, the same at every step.
    {EIO, kWrite, "Device I/O error"},
    {EIO, kClose, "Device I/O error"},
    {EIO, kOpen, "Device I/O error"},
    {EPIPE, kWrite, "Device I/O error"},
    {ENXIO, kOpen, "Device unavailable"},
    {ENODEV, kOpen, "Device unavailable"},
    {ENXIO, kWrite, "Device unavailable"},
    {ENOMEDIUM, kOpen, "Disk not ready"},
    {EMEDIUMTYPE, kFolder, "Disk-media error"},
    {ETIMEDOUT, kWrite, "Device timeout"},
    {kUnknown, kClose, "Device I/O error"},
};

TEST(OsErrorsTest, EachCodeEndsTheRunWithItsReportAtEachStep) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "errno " << c.os_error << " at step " << static_cast<int>(c.step));
    MemoryFileSystem files;
    RunDoubles run(files);
    EXPECT_THROW(ProvokeAt(c.step, c.os_error, files, run), RunEnded);
    EXPECT_EQ(run.output.bytes(), std::string("\r\n") + c.text + " in module VELTRANO at address " +
                                      AddressOf(c.step) + "\r\n");
    EXPECT_EQ(files.open_files(), 0u);
  }
}

}  // namespace
}  // namespace veltrano
