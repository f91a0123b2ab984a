// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/failure/errors.h"

namespace veltrano {

namespace {

inline constexpr std::string_view kTextDeviceTimeout = "Device timeout";
inline constexpr std::string_view kTextDeviceFault = "Device fault";
inline constexpr std::string_view kTextOutOfPaper = "Out of paper";
inline constexpr std::string_view kTextDeviceIoError = "Device I/O error";
inline constexpr std::string_view kTextDiskFull = "Disk full";
inline constexpr std::string_view kTextInputPastEndOfFile = "Input past end of file";
inline constexpr std::string_view kTextBadFileName = "Bad file name";
inline constexpr std::string_view kTextTooManyFiles = "Too many files";
inline constexpr std::string_view kTextDeviceUnavailable = "Device unavailable";
inline constexpr std::string_view kTextPermissionDenied = "Permission denied";
inline constexpr std::string_view kTextDiskNotReady = "Disk not ready";
inline constexpr std::string_view kTextDiskMediaError = "Disk-media error";
inline constexpr std::string_view kTextPathFileAccessError = "Path/File access error";
inline constexpr std::string_view kTextPathNotFound = "Path not found";

}  // namespace

std::string_view ErrorText(ErrorNumber error) {
  switch (error) {
    case ErrorNumber::kDeviceTimeout:
      return kTextDeviceTimeout;
    case ErrorNumber::kDeviceFault:
      return kTextDeviceFault;
    case ErrorNumber::kOutOfPaper:
      return kTextOutOfPaper;
    case ErrorNumber::kDeviceIoError:
      return kTextDeviceIoError;
    case ErrorNumber::kDiskFull:
      return kTextDiskFull;
    case ErrorNumber::kInputPastEndOfFile:
      return kTextInputPastEndOfFile;
    case ErrorNumber::kBadFileName:
      return kTextBadFileName;
    case ErrorNumber::kTooManyFiles:
      return kTextTooManyFiles;
    case ErrorNumber::kDeviceUnavailable:
      return kTextDeviceUnavailable;
    case ErrorNumber::kPermissionDenied:
      return kTextPermissionDenied;
    case ErrorNumber::kDiskNotReady:
      return kTextDiskNotReady;
    case ErrorNumber::kDiskMediaError:
      return kTextDiskMediaError;
    case ErrorNumber::kPathFileAccessError:
      return kTextPathFileAccessError;
    case ErrorNumber::kPathNotFound:
      return kTextPathNotFound;
  }
  // Only a value cast from outside the list gets here; the report still shows a text.
  return kTextDeviceIoError;
}

}  // namespace veltrano
