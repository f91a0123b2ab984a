// SPDX-License-Identifier: GPL-3.0-or-later
// The LogFile: the CR LF text file of a run under drive C, written through a 512-byte buffer that
// reaches the disk in whole blocks. An existing file of the same name is replaced, at the first
// block written: nothing is ever appended to old contents. Every failure ends the run through
// FailureReport.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "apps/monitor/failure/errors.h"
#include "apps/monitor/failure/run_ending.h"
#include "platform/files/file_system.h"

namespace veltrano {

inline constexpr std::size_t kLogBufferSize = 512;

class LogFile final : public OpenFile {
 public:
  // Brings the log path ("C:\DECODE\" + reply + ".TXT") into its canonical form, opens the file
  // for writing (creating it when it does not exist) and registers it with the run's ending as the
  // open file. A failure ends the run.
  static std::unique_ptr<LogFile> CreateLogFile(std::string_view log_path, FileSystem& files,
                                                RunEnding& ending);
  // A LogFile still open here (only when something other than the run's ending unwinds past it)
  // is closed as EndRun would close it.
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends the text's bytes. `location` names the step whose block write fails, if one does.
  void WriteText(std::string_view text, FailureLocation location);
  void WriteField(std::string_view text, FailureLocation location);
  // Appends CR LF.
  void EndLine(FailureLocation location);
  // Writes what the buffer holds, moves to the end of the file, makes it durable and closes it.
  void Close(FailureLocation location);
  // EndRun's close: the same as Close, but a failure met here is not reported again.
  void CloseAfterFailure() override;
  bool is_open() const;

  // The canonical path the file was opened under.
  const std::string& canonical_path() const { return canonical_path_; }

 private:
  LogFile(FileSystem& files, RunEnding& ending);

  // Writes the buffer as one block (the count is 0 before the write is tried) and gives the
  // failure it met, if any; a block the disk takes only in part closes the file at once.
  bool WriteBlock(ErrorNumber& failure);
  // Moves to the end, flushes to the disk and closes; gives the first failure met. The handle is
  // released whatever happens.
  bool Finish(ErrorNumber& failure);
  void Forget();
  [[noreturn]] void Fail(ErrorNumber failure, FailureLocation location);

  FileSystem& files_;
  RunEnding& ending_;
  bool open_ = false;
  std::string canonical_path_;
  FileHandle handle_ = kNoFileHandle;
  bool cut_pending_ = false;  // the old contents have not been cut off yet
  std::size_t count_ = 0;
  std::array<char, kLogBufferSize> buffer_{};
};

}  // namespace veltrano
