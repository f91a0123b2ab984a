// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/logfile/os_errors.h"

#include <array>
#include <cerrno>
#include <cstddef>

namespace veltrano {
namespace {

constexpr std::size_t kSteps = 5;

struct Row {
  int os_error;
  // One failure per step, in the order of FileStep.
  std::array<ErrorNumber, kSteps> failure;
};

constexpr ErrorNumber kBadName = ErrorNumber::kBadFileName;
constexpr ErrorNumber kNoPath = ErrorNumber::kPathNotFound;
constexpr ErrorNumber kAccess = ErrorNumber::kPathFileAccessError;
constexpr ErrorNumber kDenied = ErrorNumber::kPermissionDenied;
constexpr ErrorNumber kNoRoom = ErrorNumber::kTooManyFiles;
constexpr ErrorNumber kFull = ErrorNumber::kDiskFull;
constexpr ErrorNumber kIo = ErrorNumber::kDeviceIoError;
constexpr ErrorNumber kNoDevice = ErrorNumber::kDeviceUnavailable;
constexpr ErrorNumber kNotReady = ErrorNumber::kDiskNotReady;
constexpr ErrorNumber kMedia = ErrorNumber::kDiskMediaError;
constexpr ErrorNumber kTimeout = ErrorNumber::kDeviceTimeout;

// A code that no row holds: a folder that cannot be entered is not found; an open refused for a
// reason not named is taken as no free handle; a creation or block write refused for one is an
// access error; a failure while closing is a device error.
constexpr Row kOtherwise{0, {kNoPath, kNoRoom, kAccess, kAccess, kIo}};

// clang-format off
constexpr Row kRows[] = {
    //                 folder     open       create     write      close
    {ENOENT,          {kNoPath,   kNoPath,   kNoPath,   kAccess,   kIo}},
    {ENOTDIR,         {kNoPath,   kNoPath,   kNoPath,   kAccess,   kIo}},
    {ELOOP,           {kNoPath,   kAccess,   kAccess,   kAccess,   kIo}},
    {EINVAL,          {kBadName,  kBadName,  kBadName,  kAccess,   kIo}},  // a name the disk refuses
    {EILSEQ,          {kBadName,  kBadName,  kBadName,  kAccess,   kIo}},
    {ENAMETOOLONG,    {kBadName,  kBadName,  kBadName,  kAccess,   kIo}},
    {EACCES,          {kAccess,   kAccess,   kAccess,   kAccess,   kAccess}},
    {EPERM,           {kAccess,   kAccess,   kAccess,   kAccess,   kAccess}},
    {EISDIR,          {kAccess,   kAccess,   kAccess,   kAccess,   kAccess}},
    {EEXIST,          {kAccess,   kAccess,   kAccess,   kAccess,   kAccess}},  // a link to nowhere
    {EROFS,           {kDenied,   kDenied,   kDenied,   kDenied,   kDenied}},  // write-protected
    {EAGAIN,          {kDenied,   kDenied,   kDenied,   kDenied,   kDenied}},  // a lock (EWOULDBLOCK)
    {EDEADLK,         {kDenied,   kDenied,   kDenied,   kDenied,   kDenied}},  // a lock
    {ETXTBSY,         {kDenied,   kDenied,   kDenied,   kDenied,   kDenied}},  // in use: sharing
    {EBUSY,           {kDenied,   kDenied,   kDenied,   kDenied,   kDenied}},
    {EMFILE,          {kNoRoom,   kNoRoom,   kNoRoom,   kNoRoom,   kIo}},  // no free handle
    {ENFILE,          {kNoRoom,   kNoRoom,   kNoRoom,   kNoRoom,   kIo}},
    {ENOSPC,          {kNoRoom,   kNoRoom,   kNoRoom,   kFull,     kFull}},  // create: no entry
    {EDQUOT,          {kNoRoom,   kNoRoom,   kNoRoom,   kFull,     kFull}},
    {EMLINK,          {kNoRoom,   kNoRoom,   kNoRoom,   kAccess,   kIo}},
    {EFBIG,           {kAccess,   kAccess,   kAccess,   kFull,     kFull}},  // no room in the file
    {EIO,             {kIo,       kIo,       kIo,       kIo,       kIo}},
    {EPIPE,           {kIo,       kIo,       kIo,       kIo,       kIo}},  // a pipe nobody reads
    {ENXIO,           {kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice}},
    {ENODEV,          {kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice}},
    {ESTALE,          {kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice}},  // network disk gone
    {ENOMEDIUM,       {kNotReady, kNotReady, kNotReady, kNotReady, kNotReady}},
    {EMEDIUMTYPE,     {kMedia,    kMedia,    kMedia,    kMedia,    kMedia}},
    {ETIMEDOUT,       {kTimeout,  kTimeout,  kTimeout,  kTimeout,  kTimeout}},
};
// clang-format on

static_assert(EWOULDBLOCK == EAGAIN, "one row serves both names of the lock refusal");

}  // namespace

ErrorNumber ErrorForOsError(int os_error, FileStep step) {
  auto column = static_cast<std::size_t>(step);
  for (const Row& row : kRows) {
    if (row.os_error == os_error) return row.failure[column];
  }
  return kOtherwise.failure[column];
}

}  // namespace veltrano
