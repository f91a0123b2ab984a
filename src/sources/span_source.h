// SPDX-License-Identifier: GPL-3.0-or-later
// The sources of an E1 span: two raw E1 files, a capture of two SAToP pseudowires, or the same
// live from an interface (sources/span_setting.h). A source decodes both directions
// (decode/e1/receiver.h) and gives the span's events in the order of their times: the channels'
// changes in the monitor's four bits, the alarms of each direction and the pseudowires' lost and
// reordered packets and flags. Times are microseconds since 1970 (UTC). A source opens and reads;
// the decoding is decode/e1's (span_decoder.h, pseudowire_pair.h, flow_discovery.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decode/e1/span.h"
#include "decode/e1/voice_tap.h"
#include "platform/capture/packet_capture.h"
#include "platform/files/octet_file.h"
#include "sources/span_setting.h"

namespace veltrano {

// What a span source opens its files and captures with.
struct SpanOpeners {
  OctetFileOpener& files;
  CaptureOpener& captures;
};

// How much of each direction must show E1 frames before a source is taken: its first second.
inline constexpr std::int64_t kSpanCheckOctets = 8000 * 32;

class SpanSource {
 public:
  virtual ~SpanSource() = default;
  // Appends the next events, in time order, to out: true while more may come (a live source
  // returns after a short period without packets, perhaps with none), false at the end of the
  // input (every event given). Throws CaptureError.
  virtual bool Read(std::vector<Observation>& out) = 0;
  // A line for standard error about what the source chose (which flow is forward), or empty.
  virtual std::string notice() const { return {}; }
  // Hands the channels' voice octets that the reads from now on decode to tap (nullptr: to none).
  virtual void SetVoiceTap(e1::VoiceTap* tap) = 0;
};

// Opens the source of span, value being the whole setting (for the messages), and reads the
// start of its input to check it: a file that cannot be read, a capture without a pair of SAToP
// pseudowires, and input without E1 frames in both directions are refused with CaptureError,
// one line naming the file and the fault, before any event is given.
std::unique_ptr<SpanSource> OpenSpanSource(const SpanSetting& span, std::string_view value,
                                           SpanOpeners openers);

}  // namespace veltrano
