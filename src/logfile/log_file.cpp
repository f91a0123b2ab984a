// Placeholder; the log file work replaces it.
#include "logfile/log_file.h"

namespace veltrano {

LogFile::LogFile(FileSystem& files, RunEnding& ending) : files_(files), ending_(ending) {}
LogFile::~LogFile() = default;
std::unique_ptr<LogFile> LogFile::CreateLogFile(std::string_view, FileSystem& files,
                                                RunEnding& ending) {
  return std::unique_ptr<LogFile>(new LogFile(files, ending));
}
void LogFile::WriteText(std::string_view, FailureLocation) {}
void LogFile::WriteField(std::string_view, FailureLocation) {}
void LogFile::EndLine(FailureLocation) {}
void LogFile::Close(FailureLocation) { open_ = false; }
void LogFile::CloseAfterFailure() { open_ = false; }
bool LogFile::is_open() const { return open_; }

}  // namespace veltrano
