// SPDX-License-Identifier: GPL-3.0-or-later
// Where the recorder's run records: one recording file, never one that exists unless it is
// appended to; or a folder that exists, with a file a day in it (a day's file that exists is
// always appended to, so that a restart loses nothing of its day). An output that cannot be used
// is refused with one line that names it and says what to do; the refusals by the error of the
// open are a table.
#pragma once

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "apps/record/recorder_texts.h"
#include "platform/files/recording_file.h"
#include "platform/process/precise_clock.h"
#include "platform/terminal/standard_output.h"
#include "sources/recording_port.h"

namespace veltrano {

struct OutputOptions {
  std::string path;  // the file, or with daily the folder
  bool daily = false;
  bool append = false;
  // --trunk: the trunk's stable name, written in each header (a span's channel: NAME/chNN);
  // empty: none, the trunk is named by its path.
  std::string trunk = {};
};

// The refusal of an output whose file could not be opened, by the errno of the open (the first
// row that matches); any other error is told as kCannotCreateText with the system's text.
struct OutputRefusal {
  int os_error;
  bool also_daily;  // whether it stands for a folder of day files too
  std::string_view text;
};
inline constexpr OutputRefusal kOutputRefusals[] = {
    {EEXIST, true, kExistingFileText},
    {EISDIR, false, kFolderNotFileText},
    {ELOOP, true, kLinkRefusedText},
    {kNotRegularFileError, true, kNotRegularText},
    {kLockedRecordingError, true, kLockedText},
};

// The line that refuses output for a RecordingOpenError with os_error at its first open.
std::string OutputRefusalLine(const OutputOptions& output, int os_error, std::string_view what);

// The opener of the day files in folder (each that exists appended to, never through a link).
Recording::DayFileOpener DayFilesIn(const std::string& folder, RecordingFiles& files);

// The recording of output, its first file open and its header written; nullptr after the
// refusal has been told on errors.
std::unique_ptr<Recording> OpenRecordingOutput(const OutputOptions& output,
                                               std::string_view port_setting, RecordingFiles& files,
                                               PreciseClock& clock, StandardOutput& errors);

// The file that recording writes now: the output itself, or today's file in the folder.
std::string RecordingFileName(const OutputOptions& output, const Recording& recording);

}  // namespace veltrano
