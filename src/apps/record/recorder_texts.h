// SPDX-License-Identifier: GPL-3.0-or-later
// The unattended recorder's own lines on standard error: each names the program, the file, folder
// or port it is about, and what went wrong or what to do; "veltrano-record: OUTPUT: TEXT".
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal/standard_output.h"

namespace veltrano {

inline constexpr std::string_view kRecorderProgram = "veltrano-record";
// The option that names the port (VELTRANO_PORT for the monitor).
inline constexpr std::string_view kPortOption = "--port";

// An output that cannot be used.
inline constexpr std::string_view kNoDailyFolderText =
    "no such folder; --daily records a file a day into a folder: create it first";
// "-" (kStandardOutputRecording) is one stream, never a folder of files.
inline constexpr std::string_view kDailyToStandardOutputText =
    "standard output holds one recording; --daily records a file a day into a folder: name one";
inline constexpr std::string_view kExistingFileText =
    "the file exists; give --append to add to it, or name a new file";
inline constexpr std::string_view kFolderNotFileText =
    "is a folder; name a file, or give --daily for a file a day in it";
inline constexpr std::string_view kLinkRefusedText =
    "a symbolic link stands where the day's file goes, and day files are never written through "
    "one: remove it";
inline constexpr std::string_view kNotRegularText =
    "is not a regular file (a FIFO or a device), and a recording is one: name a file";
inline constexpr std::string_view kLockedText =
    "another recorder writes it; stop that one first, or name another output";
// Followed by the system's text of the error.
inline constexpr std::string_view kCannotCreateText = "cannot create the recording";
inline constexpr std::string_view kCannotWriteText = "cannot write the recording";
// How a recording that was running ended (after the system's text of the error too).
inline constexpr std::string_view kDeviceLostText = "the device went away";
inline constexpr std::string_view kCannotCreateDayText = "cannot create the day's recording";
inline constexpr std::string_view kCannotCreateFolderText = "cannot create the channel's folder";
// After CLI11's text of a bad option.
inline constexpr std::string_view kSeeHelpText = "; see --help";

// "veltrano-record: LINE" and the line end, in one write.
inline void SayAsRecorder(StandardOutput& errors, std::string_view line) {
  std::string bytes(kRecorderProgram);
  bytes.append(": ").append(line).append("\n");
  errors.Write(bytes);
}

// "WHAT: TEXT".
inline std::string AboutText(std::string_view what, std::string_view text) {
  std::string line(what);
  line.append(": ").append(text);
  return line;
}
// "WHAT: TEXT: DETAIL".
inline std::string AboutText(std::string_view what, std::string_view text,
                             std::string_view detail) {
  std::string line = AboutText(what, text);
  line.append(": ").append(detail);
  return line;
}

}  // namespace veltrano
