// SPDX-License-Identifier: GPL-3.0-or-later
// Session files (.sr) as traces: the changes of the four lines read from one, and one written
// from changes.
//
// A session file keeps no time of day: its first sample stands at 00:00:00 of an undated day,
// each later one its index over the rate after it. One written here starts at its first change
// (sample 0) and holds the four lines as channels fa, fb, ba, bb (bits 0 to 3) at their levels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/trace.h"
#include "sources/logic_changes.h"
#include "platform/sigrok/logic_session.h"

namespace veltrano {

inline constexpr std::string_view kSessionFileExtension = ".sr";
// How long a session file written here holds the last state after the input's end: a viewer
// shows it, and a protocol decoder (which is not told where the data ends) sees it stand.
inline constexpr std::int64_t kSessionFileTailUs = kMicrosecondsPerSecond;

// Whether a path names a session file (by its extension, as sigrok's tools tell them).
bool IsSessionFilePath(std::string_view path);

struct SessionFileTrace {
  std::vector<Observation> events;  // the first sample and every change, at least one
  LogicLayout layout;
  std::uint64_t samples = 0;
};

// Reads the session file at path through the library: the changes of the four lines of the
// mapping (none given: SessionFileMapping of its layout). Throws TraceError "session file PATH:
// REASON" when it cannot be read, has no samples, or lacks a channel.
SessionFileTrace LoadSessionFile(LogicLibrary& library, const std::string& path,
                                 const std::optional<ChannelMapping>& mapping = std::nullopt);

// The samples of a session file from changes in time order: each sample stands for the state
// at its moment, a change taking the sample nearest to its time (counted from the first
// change). A change that falls on the sample of the change before it replaces that one and is
// counted as merged.
class SessionFileSamples {
 public:
  // Samples are handed to out in blocks.
  SessionFileSamples(SessionFileWriter& out, std::uint64_t samplerate);
  void Change(std::int64_t time, std::uint8_t status);
  // The input ended at end (the last change's time when nothing later is known): the last
  // state is written up to kSessionFileTailUs after it, and the file finished.
  void Finish(std::int64_t end);
  std::int64_t merged() const { return merged_; }

 private:
  void FillTo(std::uint64_t index);  // writes the current state up to (not including) index

  SessionFileWriter& out_;
  std::uint64_t samplerate_;
  std::vector<std::uint8_t> block_;
  bool started_ = false;
  std::int64_t first_ = 0;
  std::uint64_t written_ = 0;        // samples handed on or in the block
  std::uint64_t current_index_ = 0;  // the sample of the current state's change
  std::uint8_t current_ = 0;         // the sample byte of the current state
  std::int64_t merged_ = 0;
};

// The sample byte of a status byte: fa, fb, ba, bb on bits 0 to 3 at their levels.
std::uint8_t LineSampleOf(std::uint8_t status);

}  // namespace veltrano
