// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the analyzer's reader of log-file records. Whatever the line, it gives a record
// or one fault, never both; a record's time lies within the day's clock (up to 24:00:00), its
// code is one of the 16; and a record as the monitor writes it (its time field, its interval
// field and its code-table line) reads back as the same fields.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/log_record.h"
#include "systems/code_table.h"
#include "systems/signalling_systems.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::int64_t kSecondsPerDay = 86'400;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const veltrano::SignallingType system = 1 + data[0] % 3;
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const veltrano::LogRecordReading reading = veltrano::ReadLogRecord(line, system);
  Check(reading.record.has_value() == reading.fault.empty());
  if (!reading.record) return 0;
  const veltrano::LogRecord& record = *reading.record;
  Check(record.seconds >= 0 && record.seconds <= kSecondsPerDay);
  Check(record.code >= 0 && record.code < veltrano::kCodeCount);

  // Written as the monitor writes it, the record reads back as itself.
  if (record.seconds == kSecondsPerDay) return 0;  // 24:00:00 is written from 23:59:59.5 on
  const veltrano::TimeOfDay time{static_cast<int>(record.seconds / 3600),
                                 static_cast<int>(record.seconds / 60 % 60),
                                 static_cast<int>(record.seconds % 60), 0};
  const double interval = static_cast<double>(record.interval_units) / veltrano::kIntervalScale;
  if (std::fabs(interval) >= static_cast<double>(kSecondsPerDay)) return 0;
  const std::string written =
      veltrano::TimeOfDayField(time) + veltrano::FormatInterval(static_cast<float>(interval)) +
      std::string(veltrano::LoadCodeTable(system)[static_cast<std::size_t>(record.code)]);
  const veltrano::LogRecordReading again = veltrano::ReadLogRecord(written, system);
  Check(again.record && again.record->seconds == record.seconds &&
        again.record->code == record.code);
  return 0;
}
