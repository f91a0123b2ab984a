// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/record/recording_output.h"

#include <filesystem>

#include "formats/day_files.h"

namespace veltrano {

// Turns output options into an open Recording, or into one refusal line on errors and a nullptr.
// OpenRecordingOutput settles what it can before opening, then opens one file or hands over an
// opener of day files, and turns a failure thrown on the way into text, through OutputRefusalLine
// when it is an open error.
std::string OutputRefusalLine(const OutputOptions& output, int os_error, std::string_view what) {
  for (const OutputRefusal& refusal : kOutputRefusals) {
    // With daily, a row without also_daily is passed over: EISDIR then ends at kCannotCreateText
    // with the text in what.
    if (refusal.os_error == os_error && (refusal.also_daily || !output.daily)) {
      return AboutText(output.path, refusal.text);
    }
  }
  return AboutText(output.path, kCannotCreateText, what);
}

Recording::DayFileOpener DayFilesIn(const std::string& folder, RecordingFiles& files) {
  // The path is copied but files is held by reference, so files must outlive the opener and
  // whatever keeps it.
  return [path = std::filesystem::path(folder), &files](std::chrono::year_month_day date) {
    return files.Open(DayFilePath(path, date).string(), ExistingRecording::kAppend,
                      RecordingLink::kRefuse);
  };
}

std::unique_ptr<Recording> OpenRecordingOutput(const OutputOptions& output,
                                               std::string_view port_setting, RecordingFiles& files,
                                               PreciseClock& clock, StandardOutput& errors) {
  try {
    if (output.daily) {
      if (output.path == kStandardOutputRecording) {
        SayAsRecorder(errors, AboutText(output.path, kDailyToStandardOutputText));
        return nullptr;
      }
      if (!files.IsFolder(output.path)) {
        SayAsRecorder(errors, AboutText(output.path, kNoDailyFolderText));
        return nullptr;
      }
      return std::make_unique<Recording>(DayFilesIn(output.path, files), port_setting, clock,
                                         output.trunk);
    }
    // Here links are followed and an existing file is refused without append, unlike day files.
    return std::make_unique<Recording>(
        files.Open(output.path,
                   output.append ? ExistingRecording::kAppend : ExistingRecording::kRefuse,
                   RecordingLink::kFollow),
        port_setting, clock, output.trunk);
  } catch (const RecordingOpenError& error) {
    SayAsRecorder(errors, OutputRefusalLine(output, error.os_error(), error.what()));
  } catch (const RecordingFailed& error) {
    SayAsRecorder(errors, AboutText(output.path, kCannotWriteText, error.what()));
  }
  return nullptr;
}

std::string RecordingFileName(const OutputOptions& output, const Recording& recording) {
  return output.daily ? DayFilePath(output.path, recording.date()).string() : output.path;
}

}  // namespace veltrano
