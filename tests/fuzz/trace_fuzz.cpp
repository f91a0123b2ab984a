// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: whatever the bytes of a trace, the reader gives events that never go back in
// time, each of which writes and reads back the same, or it refuses with one short line that
// carries no control byte and no invalid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "formats/trace.h"
#include "text/quoted_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The message is one line that cannot drive a terminal: no C0 control or DEL, and every byte
// of 80 to FF (C1 controls and invalid UTF-8 come out as \xNN) is part of valid UTF-8 that is
// not a C1 control.
void CheckMessage(std::string_view message) {
  Check(!message.empty() && message.size() < 8 * veltrano::kQuotedTextLimit);
  for (std::size_t at = 0; at < message.size();) {
    const auto byte = static_cast<unsigned char>(message[at]);
    Check(byte >= 0x20 && byte != 0x7F);
    std::size_t length = 1;
    if (byte >= 0x80) {
      length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      Check(byte >= 0xC2 && byte <= 0xF4 && at + length <= message.size());
      for (std::size_t i = 1; i < length; ++i) {
        Check((static_cast<unsigned char>(message[at + i]) & 0xC0) == 0x80);
      }
      Check(!(byte == 0xC2 && static_cast<unsigned char>(message[at + 1]) <= 0x9F));  // C1
    }
    at += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  veltrano::TraceReader reader("fuzz\x1B.trace");
  std::optional<std::int64_t> previous;
  std::size_t start = 0;
  try {
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      if (std::optional<veltrano::Observation> event = reader.Feed(text.substr(start, end - start));
          event && event->kind == veltrano::Observation::Kind::kLineBits) {
        Check(!previous || event->time >= *previous);
        previous = event->time;
        // Its line as a recording writes it reads back as the same time of day and byte.
        veltrano::TraceReader again("again");
        const std::string line = veltrano::FormatTraceEvent(event->time, event->line());
        Check(line.size() == 19 && line.back() == '\n');
        std::optional<veltrano::Observation> back =
            again.Feed(std::string_view(line).substr(0, 18));
        Check(back && back->line() == event->line() &&
              back->time == veltrano::TraceMicrosecondOfDay(event->time));
      }
      start = end + 1;
    }
  } catch (const veltrano::TraceError& error) {
    CheckMessage(error.what());
  }
  return 0;
}
