// SPDX-License-Identifier: GPL-3.0-or-later
// The line as an IEEE 1364 value change dump, for the waveform viewers and logic-analyser tools
// (PulseView and sigrok-cli, GTKWave): one module, four 1-bit wires fa fb ba bb at their true
// levels, time 0 at the first event.
//
// What the importers need, and so what the dump holds: no multi-bit vector (the VCD input of
// libsigrok 0.5 rejects one and stops reading there); every initial value once, as a plain value
// change at #0 without a $dumpvars section (which that input ignores, and which IEEE 1364 makes
// optional); one timestamp block per change; a closing timestamp at least one unit after the
// last change, without which the last state is dropped.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "diagram/lanes.h"
#include "diagram/picture.h"
#include "version.h"

namespace veltrano::diagram {

struct VcdTimescale {
  std::string_view name;  // as $timescale and --timescale write it
  Micros micros;
};
inline constexpr std::array<VcdTimescale, 4> kVcdTimescales = {{
    {"1us", 1},
    {"10us", 10},
    {"100us", 100},
    {"1ms", kMicrosecondsPerMillisecond},
}};
inline constexpr VcdTimescale kDefaultVcdTimescale = kVcdTimescales[3];

// The timescale a name gives (1us, 10us, 100us, 1ms), if any.
std::optional<VcdTimescale> ParseVcdTimescale(std::string_view name);

// The identifier code of each lane's wire, in the order of kLaneBits.
inline constexpr std::array<char, kLaneCount> kVcdIdentifiers = {'!', '"', '#', '$'};
inline constexpr std::string_view kVcdModule = "line";
// The program that wrote the dump, with its version.
inline constexpr std::string_view kVcdVersion = "veltrano-analyze " VELTRANO_VERSION;

struct VcdStart {
  std::chrono::year_month_day date;  // the date of the input's first event; not ok() if unknown
  // The input and its signalling system, for the comment; text from outside in it (a file name)
  // goes through VcdCommentText.
  std::string source;
};

// Text from outside as it may stand in a $comment: as it is when it is plain (ShownText), and
// otherwise quoted (QuotedText) with every "$" written \x24, so that no "$end" in it can end the
// comment and declare what it likes after it.
std::string VcdCommentText(std::string_view outside);

// Streams the dump: it appends to `out`, which its owner may empty whenever it likes, and holds
// nothing but the block being gathered.
class VcdWriter {
 public:
  VcdWriter(std::string& out, VcdTimescale timescale, VcdStart start);

  // One event of the input: its time (microseconds since the local midnight that began the
  // start's date; never earlier than the event before) and the status byte the port presented.
  // An event that leaves the four bits as they were writes nothing.
  void Event(Micros time, std::uint8_t status) { Change(time, LineCodeOfStatus(status)); }
  void Change(Micros time, LineCode code);

  // The input ended at `end` (the last event's time when nothing later is known): writes the
  // last block and the closing timestamp.
  void Finish(Micros end);

  // Changes that fell into the same unit of the timescale as the change after them, so that
  // the dump shows only the later one.
  std::int64_t MergedChanges() const { return merged_; }

 private:
  void WriteHeader(Micros first);
  void WriteValues(LineCode code, LineCode before, bool all);
  void WritePending();
  std::int64_t Units(Micros time) const;
  void Timestamp(std::int64_t units);

  std::string& out_;
  VcdTimescale timescale_;
  VcdStart start_;
  bool started_ = false;
  Micros first_ = 0;
  std::int64_t pending_time_ = 0;  // in units, the block being gathered
  LineCode pending_code_ = 0;
  bool pending_ = false;
  bool written_ = false;        // the #0 block is out
  std::int64_t last_time_ = 0;  // in units, the last block written
  LineCode last_code_ = 0;
  std::int64_t merged_ = 0;
};

}  // namespace veltrano::diagram
