// SPDX-License-Identifier: GPL-3.0-or-later
// The value change dump, written as the events come.
#include "diagram/vcd_writer.h"

#include <algorithm>

#include "diagram/time_map.h"
#include "text/quoted_text.h"

namespace veltrano::diagram {

// Turns a stream of line states into dump text appended to the caller's string. The first change
// fixes time zero and writes the header; from then on one block is held back as pending, and a
// later change either replaces it, when both round to the same unit, or pushes it out. Finish must
// come last, since only it writes the final pending block and the closing timestamp.
std::string VcdCommentText(std::string_view outside) {
  constexpr char kKeywordMark = '$';
  if (outside.find(kKeywordMark) == std::string_view::npos) return ShownText(outside);
  std::string text;
  for (char c : QuotedText(outside)) {
    if (c == kKeywordMark) {
      text += "\\x24";
    } else {
      text.push_back(c);
    }
  }
  return text;
}

std::optional<VcdTimescale> ParseVcdTimescale(std::string_view name) {
  for (const VcdTimescale& timescale : kVcdTimescales) {
    if (timescale.name == name) return timescale;
  }
  return std::nullopt;
}

VcdWriter::VcdWriter(std::string& out, VcdTimescale timescale, VcdStart start)
    : out_(out), timescale_(timescale), start_(std::move(start)) {}

void VcdWriter::WriteHeader(Micros first) {
  std::string start = TimeOfDayText(first, 6);
  if (start_.date.ok()) {
    start = DateText(start_.date) + ' ' + start;
  }
  out_ += "$date " + start + " $end\n";
  out_ += "$version " + std::string(kVcdVersion) + " $end\n";
  out_ += "$comment time 0 is the first event, at " + start + " local time";
  if (!start_.source.empty()) out_ += "; " + start_.source;
  out_ += " $end\n";
  out_ += "$timescale " + std::string(timescale_.name) + " $end\n";
  out_ += "$scope module " + std::string(kVcdModule) + " $end\n";
  for (std::size_t i = 0; i < kLaneBits.size(); ++i) {
    out_ += "$var wire 1 ";
    out_ += kVcdIdentifiers[i];
    out_ += ' ';
    out_ += kLaneBits[i].short_name;
    out_ += " $end\n";
  }
  out_ += "$upscope $end\n$enddefinitions $end\n";
}

void VcdWriter::WriteValues(LineCode code, LineCode before, bool all) {
  for (std::size_t i = 0; i < kLaneBits.size(); ++i) {
    const int level = LaneLevel(code, kLaneBits[i].lane);
    if (all || level != LaneLevel(before, kLaneBits[i].lane)) {
      out_ += static_cast<char>('0' + level);
      out_ += kVcdIdentifiers[i];
      out_ += '\n';
    }
  }
}

void VcdWriter::Change(Micros time, LineCode code) {
  if (!started_) {
    started_ = true;
    first_ = time;
    WriteHeader(time);
    pending_ = true;  // the initial state, written at #0 with the first block
    pending_time_ = 0;
    pending_code_ = code;
    return;
  }
  // Compared with the pending state, not the last written one, so a repeated state keeps the time
  // at which it first appeared.
  if (code == pending_code_) return;
  const std::int64_t units = Units(time);
  if (units == pending_time_) {
    ++merged_;  // the state before this one falls into the same unit and is not shown
  } else {
    WritePending();
  }
  pending_ = true;
  pending_time_ = units;
  pending_code_ = code;
}

void VcdWriter::Timestamp(std::int64_t units) {
  out_ += '#';
  out_ += std::to_string(units);
  out_ += '\n';
}

std::int64_t VcdWriter::Units(Micros time) const {
  // A time before the first event counts as 0, so no negative timestamp arises.
  const Micros since = std::max<Micros>(0, time - first_);
  // Rounds to the nearest unit, halves up: at 1ms, 1499 microseconds give (1499 + 500) / 1000 = 1,
  // and 1500 give 2.
  return (since + timescale_.micros / 2) / timescale_.micros;
}

void VcdWriter::WritePending() {
  if (!pending_) return;
  pending_ = false;
  if (!written_) {
    written_ = true;
    out_ += "#0\n";
    // With all set, every wire is written, so comparing the code with itself does no harm.
    WriteValues(pending_code_, pending_code_, true);
  } else if (pending_code_ != last_code_) {
    Timestamp(pending_time_);
    WriteValues(pending_code_, last_code_, false);
  } else {
    // Merging can leave the pending state equal to the last one written: 0, 1, 0 with both changes
    // in unit 5 writes no #5 block, and last_time_ stays as it was.
    return;  // went and came back within one unit
  }
  last_time_ = pending_time_;
  last_code_ = pending_code_;
}

void VcdWriter::Finish(Micros end) {
  if (!started_) return;
  WritePending();
  // If the last block is at unit 5 and the end also rounds to 5, this writes #6.
  Timestamp(std::max(Units(end), last_time_ + 1));
}

}  // namespace veltrano::diagram
