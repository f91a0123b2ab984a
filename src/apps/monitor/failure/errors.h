// SPDX-License-Identifier: GPL-3.0-or-later
// The errors a run can meet, each a number (internal, never shown) and its text, and the steps
// of the system at which a failing operation is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace veltrano {

enum class ErrorNumber : std::uint8_t {
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The error's text, exactly as the report shows it. A number outside the list above (which no
// operation of the system raises) is shown as the catch-all "Device I/O error".
std::string_view ErrorText(ErrorNumber error);

// Where the failing operation was called: shown in the report as SSSS:OOOO. Every step that can
// fail has its own value, so that a report tells a maintainer where the run stopped.
struct FailureLocation {
  std::uint16_t segment;
  std::uint16_t offset;
  friend bool operator==(const FailureLocation&, const FailureLocation&) = default;
};

// The one table of the steps that can fail. A new step gets a value of its own here and is added
// to kAll, which the build checks for duplicates.
namespace location {
inline constexpr FailureLocation kFileNameReply{0x0D6A, 0x0110};   // the file-name question
inline constexpr FailureLocation kMenuReply{0x0D6A, 0x0128};       // the signalling-type menu
inline constexpr FailureLocation kCanonicalPath{0x0D6A, 0x01A0};   // CreateLogFile: the name
inline constexpr FailureLocation kOpenLogFile{0x0D6A, 0x01A8};     // CreateLogFile: open/create
inline constexpr FailureLocation kHeadingsWrite{0x0D6A, 0x01C0};   // WriteHeadings: a block
inline constexpr FailureLocation kCaptureRead{0x0D6A, 0x0200};     // the capture loop's port read
inline constexpr FailureLocation kRecordingWrite{0x0D6A, 0x0220};  // that read's recording
inline constexpr FailureLocation kRecordWrite{0x0D6A, 0x0240};     // WriteChangeRecord: a block
inline constexpr FailureLocation kCloseLogFile{0x0D6A, 0x0280};    // Close at the end of capture
// EndRun closing the LogFile after an earlier failure has no location: that close reports nothing
// more, the first report already names the cause.

inline constexpr FailureLocation kAll[] = {
    kFileNameReply, kMenuReply,      kCanonicalPath, kOpenLogFile,  kHeadingsWrite,
    kCaptureRead,   kRecordingWrite, kRecordWrite,   kCloseLogFile,
};
}  // namespace location

namespace detail {
constexpr bool AllDistinct(const FailureLocation* first, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      if (first[i] == first[j]) return false;
    }
  }
  return true;
}
}  // namespace detail

static_assert(detail::AllDistinct(location::kAll, std::size(location::kAll)),
              "every failing step needs a location of its own");

}  // namespace veltrano
