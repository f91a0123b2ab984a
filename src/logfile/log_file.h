// The LogFile: the CR LF text file of a run under drive C, written through a 512-byte buffer that
// reaches the disk in whole blocks. An existing file of the same name is replaced, at the first
// block written: nothing is ever appended to old contents. Every failure ends the run through
// FailureReport.
#pragma once

#include <memory>
#include <string_view>

#include "failure/errors.h"
#include "failure/run_ending.h"
#include "platform/file_system.h"

namespace veltrano {

class LogFile {
 public:
  // Brings the log path ("C:\DECODE\" + reply + ".TXT") into its canonical form, opens the file
  // for writing (creating it when it does not exist) and registers it with the run's ending as the
  // open file. A failure ends the run.
  static std::unique_ptr<LogFile> CreateLogFile(std::string_view log_path, FileSystem& files,
                                                RunEnding& ending);
  ~LogFile();

  // Appends the text's bytes. `location` names the step whose block write fails, if one does.
  void WriteText(std::string_view text, FailureLocation location);
  void WriteField(std::string_view text, FailureLocation location);
  // Appends CR LF.
  void EndLine(FailureLocation location);
  // Writes what the buffer holds, moves to the end of the file, makes it durable and closes it.
  void Close(FailureLocation location);
  // EndRun's close: the same as Close, but a failure met here is not reported again.
  void CloseAfterFailure();
  bool is_open() const;


 private:
  LogFile(FileSystem& files, RunEnding& ending);
  FileSystem& files_;
  RunEnding& ending_;
  bool open_ = false;
};

}  // namespace veltrano
