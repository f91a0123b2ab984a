// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/trace_file.h"

#include <cstring>

#include "platform/files/regular_file.h"
#include "text/quoted_text.h"

namespace veltrano {

namespace {

// The trace file, its faults refused as a trace's.
class TraceFile {
 public:
  TraceFile(const std::string& path, std::string_view named_by)
      : path_(path), named_by_(named_by) {}

  [[noreturn]] void Refuse(std::string_view reason) const {
    throw TraceError("cannot read the trace " + ShownText(path_) + ": " + std::string(reason) +
                     "; check the file named in " + named_by_);
  }

  // Only a regular file within the limit is a trace.
  void Open() {
    if (auto fault = file_.Open(path_, kTraceFileLimit)) Refuse(*fault);
  }

  // Calls take(block) for each block of the file from its start.
  void ReadBlocks(std::vector<char>& buffer, const std::function<void(std::string_view)>& take) {
    if (auto fault = file_.ReadBlocks(buffer, take)) Refuse(*fault);
  }

 private:
  [[noreturn]] void Refuse(const FileFault& fault) const {
    switch (fault.kind) {
      case FileFault::Kind::kNotRegular:
        Refuse(fault.what + ", not a regular file; a trace is a file");
      case FileFault::Kind::kTooLarge:
        Refuse("larger than " + std::to_string(kTraceFileLimit) + " bytes, the limit of a trace");
      case FileFault::Kind::kSystem:
        break;
    }
    Refuse(std::strerror(fault.error));
  }

  std::string path_;
  std::string named_by_;
  RegularFile file_;
};

}  // namespace

std::vector<Observation> LoadTraceFile(const std::string& path, std::string_view named_by,
                                       std::string* torn_warning) {
  TraceFile file(path, named_by);
  file.Open();
  std::vector<char> buffer(kTraceReadBlock);

  // First the lines long enough to hold an event, so the events take what they need and no more.
  std::size_t event_lines = 0;
  std::size_t line_length = 0;
  file.ReadBlocks(buffer, [&](std::string_view block) {
    const char* at = block.data();
    const char* end = at + block.size();
    while (const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at))) {
      line_length += static_cast<std::size_t>(line_end - at);
      if (line_length >= kShortestEventLine) ++event_lines;
      line_length = 0;
      at = line_end + 1;
    }
    line_length += static_cast<std::size_t>(end - at);
  });
  if (line_length >= kShortestEventLine) ++event_lines;

  std::vector<Observation> events;
  events.reserve(event_lines);
  TraceReader reader(path);
  std::string carried;  // the start of a line that goes on in the next block
  auto feed = [&](std::string_view line) {
    if (line.size() > kTraceLineLimit) {
      throw TraceError("trace " + ShownText(path) + " line " +
                       std::to_string(reader.line_number() + 1) + ": longer than " +
                       std::to_string(kTraceLineLimit) + " bytes, the limit of a line");
    }
    if (std::optional<Observation> event = reader.Feed(line);
        event && event->kind == Observation::Kind::kLineBits) {
      events.push_back(*event);  // a mark has no place in a replay
    }
  };
  file.ReadBlocks(buffer, [&](std::string_view block) {
    const char* at = block.data();
    const char* end = at + block.size();
    while (const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at))) {
      const std::string_view piece(at, static_cast<std::size_t>(line_end - at));
      if (carried.empty()) {
        feed(piece);
      } else {
        carried += piece;
        feed(carried);
        carried.clear();
      }
      at = line_end + 1;
    }
    carried.append(at, end);
    if (carried.size() > kTraceLineLimit) feed(carried);
  });
  if (!carried.empty()) {
    try {
      feed(carried);
    } catch (const TraceError& error) {
      if (events.empty()) throw;
      if (torn_warning != nullptr) *torn_warning = TornLastLineWarning(error.what());
    }
  }
  if (events.empty()) {
    throw TraceError("trace " + ShownText(path) +
                     " holds no event; give at least one line \"HH:MM:SS.f VALUE\"");
  }
  return events;
}

}  // namespace veltrano
