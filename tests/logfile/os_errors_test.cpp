// The sorting of the operating system's error codes into the log file's failures, as a table.
#include "logfile/os_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace veltrano {
namespace {

struct Case {
  int os_error;
  FileStep step;
  ErrorNumber expected;
};

constexpr FileStep kFolder = FileStep::kFolder;
constexpr FileStep kOpen = FileStep::kOpen;
constexpr FileStep kCreate = FileStep::kCreate;
constexpr FileStep kWrite = FileStep::kWrite;
constexpr FileStep kClose = FileStep::kClose;
constexpr int kUnknown = 4095;  // no errno value

constexpr Case kCases[] = {
    // A folder that is missing, or is no folder.
    {ENOENT, kFolder, ErrorNumber::kPathNotFound},
    {ENOTDIR, kFolder, ErrorNumber::kPathNotFound},
    {ELOOP, kFolder, ErrorNumber::kPathNotFound},
    {EACCES, kFolder, ErrorNumber::kPathFileAccessError},
    {kUnknown, kFolder, ErrorNumber::kPathNotFound},
    // The file may not be written, or cannot be created.
    {EACCES, kOpen, ErrorNumber::kPathFileAccessError},
    {EPERM, kOpen, ErrorNumber::kPathFileAccessError},
    {EISDIR, kOpen, ErrorNumber::kPathFileAccessError},
    {EACCES, kCreate, ErrorNumber::kPathFileAccessError},
    {EEXIST, kCreate, ErrorNumber::kPathFileAccessError},
    {kUnknown, kCreate, ErrorNumber::kPathFileAccessError},
    {EACCES, kWrite, ErrorNumber::kPathFileAccessError},
    {EPERM, kWrite, ErrorNumber::kPathFileAccessError},
    {kUnknown, kWrite, ErrorNumber::kPathFileAccessError},
    // A name the disk refuses.
    {EINVAL, kCreate, ErrorNumber::kBadFileName},
    {EILSEQ, kCreate, ErrorNumber::kBadFileName},
    // The write-protected disk, a lock or a sharing refusal.
    {EROFS, kOpen, ErrorNumber::kPermissionDenied},
    {EROFS, kCreate, ErrorNumber::kPermissionDenied},
    {EROFS, kWrite, ErrorNumber::kPermissionDenied},
    {EAGAIN, kWrite, ErrorNumber::kPermissionDenied},
    {EWOULDBLOCK, kOpen, ErrorNumber::kPermissionDenied},
    {EDEADLK, kWrite, ErrorNumber::kPermissionDenied},
    {ETXTBSY, kOpen, ErrorNumber::kPermissionDenied},
    {EBUSY, kOpen, ErrorNumber::kPermissionDenied},
    // No free handle, no room for a new directory entry, or an open refused for another reason.
    {EMFILE, kOpen, ErrorNumber::kTooManyFiles},
    {ENFILE, kOpen, ErrorNumber::kTooManyFiles},
    {EMFILE, kFolder, ErrorNumber::kTooManyFiles},
    {ENOSPC, kCreate, ErrorNumber::kTooManyFiles},
    {EDQUOT, kCreate, ErrorNumber::kTooManyFiles},
    {EMLINK, kCreate, ErrorNumber::kTooManyFiles},
    {kUnknown, kOpen, ErrorNumber::kTooManyFiles},
    // The disk is full while writing (and while closing, where a network disk reports it).
    {ENOSPC, kWrite, ErrorNumber::kDiskFull},
    {EDQUOT, kWrite, ErrorNumber::kDiskFull},
    {EFBIG, kWrite, ErrorNumber::kDiskFull},
    {ENOSPC, kClose, ErrorNumber::kDiskFull},
    // Device and medium errors, the same at every step.
    {EIO, kWrite, ErrorNumber::kDeviceIoError},
    {EIO, kClose, ErrorNumber::kDeviceIoError},
    {EIO, kOpen, ErrorNumber::kDeviceIoError},
    {EPIPE, kWrite, ErrorNumber::kDeviceIoError},
    {ENXIO, kOpen, ErrorNumber::kDeviceUnavailable},
    {ENODEV, kOpen, ErrorNumber::kDeviceUnavailable},
    {ENXIO, kWrite, ErrorNumber::kDeviceUnavailable},
    {ENOMEDIUM, kOpen, ErrorNumber::kDiskNotReady},
    {EMEDIUMTYPE, kFolder, ErrorNumber::kDiskMediaError},
    {ETIMEDOUT, kWrite, ErrorNumber::kDeviceTimeout},
    {kUnknown, kClose, ErrorNumber::kDeviceIoError},
};

TEST(OsErrorsTest, TableOfCodes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "errno " << c.os_error << " at step " << static_cast<int>(c.step));
    EXPECT_EQ(ErrorForOsError(c.os_error, c.step), c.expected);
  }
}

}  // namespace
}  // namespace veltrano
