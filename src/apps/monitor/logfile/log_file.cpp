// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/logfile/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "apps/monitor/logfile/canonical_path.h"
#include "apps/monitor/logfile/os_errors.h"
#include "text/line_end.h"

namespace veltrano {
namespace {

ErrorNumber ErrorFor(PathStatus status, FileStep step) {
  return ErrorForOsError(status.error, status.in_folder ? FileStep::kFolder : step);
}

}  // namespace

LogFile::LogFile(FileSystem& files, RunEnding& ending) : files_(files), ending_(ending) {}

LogFile::~LogFile() { CloseAfterFailure(); }

std::unique_ptr<LogFile> LogFile::CreateLogFile(std::string_view log_path, FileSystem& files,
                                                RunEnding& ending) {
  std::optional<std::string> canonical = CanonicalPath(log_path);
  if (!canonical) ending.FailureReport(ErrorNumber::kBadFileName, location::kCanonicalPath);

  OpenResult opened = files.OpenForWrite(*canonical);
  if (opened.status.error == ENOENT && !opened.status.in_folder) {
    // The folder is there and the file is not: create it, then open it like an existing one.
    PathStatus created = files.Create(*canonical);
    if (created.error != 0) {
      ending.FailureReport(ErrorFor(created, FileStep::kCreate), location::kOpenLogFile);
    }
    opened = files.OpenForWrite(*canonical);
  }
  if (opened.status.error != 0) {
    ending.FailureReport(ErrorFor(opened.status, FileStep::kOpen), location::kOpenLogFile);
  }

  std::unique_ptr<LogFile> log_file(new LogFile(files, ending));
  log_file->canonical_path_ = std::move(*canonical);
  log_file->handle_ = opened.handle;
  log_file->open_ = true;
  log_file->cut_pending_ = true;
  log_file->count_ = 0;
  ending.SetOpenFile(log_file.get());
  return log_file;
}

void LogFile::WriteText(std::string_view text, FailureLocation location) {
  if (!open_) return;  // nothing is written after Close
  while (!text.empty()) {
    if (count_ == kLogBufferSize) {
      ErrorNumber failure{};
      if (!WriteBlock(failure)) Fail(failure, location);
    }
    std::size_t taken = std::min(text.size(), kLogBufferSize - count_);
    std::memcpy(buffer_.data() + count_, text.data(), taken);
    count_ += taken;
    text.remove_prefix(taken);
  }
}

void LogFile::WriteField(std::string_view text, FailureLocation location) {
  WriteText(text, location);
}

void LogFile::EndLine(FailureLocation location) { WriteText(kLineEnd, location); }

void LogFile::Close(FailureLocation location) {
  if (!open_) return;
  ErrorNumber failure{};
  if (!WriteBlock(failure)) {
    // A failure inside Close closes the file at once; EndRun finds nothing open.
    ErrorNumber ignored{};
    if (open_) Finish(ignored);
    Fail(failure, location);
  }
  if (!Finish(failure)) Fail(failure, location);
}

void LogFile::CloseAfterFailure() {
  if (!open_) return;
  ErrorNumber ignored{};
  WriteBlock(ignored);
  if (open_) Finish(ignored);
}

bool LogFile::is_open() const { return open_; }

bool LogFile::WriteBlock(ErrorNumber& failure) {
  std::size_t size = count_;
  count_ = 0;  // before the write is tried: the bytes of a block are never written twice
  if (cut_pending_) {
    cut_pending_ = false;
    if (int error = files_.Cut(handle_); error != 0) {
      failure = ErrorForOsError(error, FileStep::kWrite);
      return false;
    }
  }
  if (size == 0) return true;
  WriteResult written = files_.Write(handle_, std::string_view(buffer_.data(), size));
  if (written.taken == size) return true;
  if (written.taken == 0 && written.error != 0) {
    // Refused: the file stays open for the run's ending to close.
    failure = ErrorForOsError(written.error, FileStep::kWrite);
    return false;
  }
  // Taken in part: the file is closed at once with what the disk took. That is a full disk,
  // unless a device error stopped the block part-way (a device that takes a block only in part).
  bool device_error = written.error != 0 && ErrorForOsError(written.error, FileStep::kWrite) ==
                                                ErrorNumber::kDeviceIoError;
  failure = device_error ? ErrorNumber::kDeviceIoError : ErrorNumber::kDiskFull;
  ErrorNumber ignored{};
  Finish(ignored);
  return false;
}

bool LogFile::Finish(ErrorNumber& failure) {
  bool finished = true;
  auto note = [&](int error) {
    if (error != 0 && finished) {
      failure = ErrorForOsError(error, FileStep::kClose);
      finished = false;
    }
  };
  note(files_.SeekEnd(handle_));
  note(files_.Sync(handle_));
  // A file whose name was removed while the run wrote it (the file or its folder deleted) keeps
  // nothing of the run: the path to it is not found any more.
  if (const int vanished = files_.StillNamed(handle_); vanished != 0 && finished) {
    failure = ErrorForOsError(vanished, FileStep::kFolder);
    finished = false;
  }
  note(files_.Close(handle_));
  Forget();
  return finished;
}

void LogFile::Forget() {
  open_ = false;
  handle_ = kNoFileHandle;
  ending_.SetOpenFile(nullptr);
}

void LogFile::Fail(ErrorNumber failure, FailureLocation location) {
  ending_.FailureReport(failure, location);
}

}  // namespace veltrano
