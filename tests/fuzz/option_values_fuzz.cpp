// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the analyzer's option values, --limit, --size, --timescale, --from and --to.
// Whatever the text, each gives a value within its range or refuses: a limit is a duration of 0
// or more (a refusal is one line), a size lies within the smallest and largest image, a time lies
// within the days the text can name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/limits.h"
#include "diagram/picture_collector.h"
#include "diagram/renderer.h"
#include "diagram/vcd_writer.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  veltrano::analysis::Limits limits;
  try {
    limits.Apply(text);
    for (const veltrano::analysis::LimitInfo& info : veltrano::analysis::LimitTable()) {
      Check(limits[info.limit] >= 0);
    }
  } catch (const veltrano::analysis::AnalysisError& error) {
    const std::string_view said = error.what();
    Check(said.starts_with("--limit ") && said.find('\n') == std::string_view::npos);
  }
  if (const auto image = veltrano::diagram::ParseImageSize(text)) {
    Check(image->width >= veltrano::diagram::kSmallestImage.width &&
          image->width <= veltrano::diagram::kLargestImage.width &&
          image->height >= veltrano::diagram::kSmallestImage.height &&
          image->height <= veltrano::diagram::kLargestImage.height);
  }
  if (const auto timescale = veltrano::diagram::ParseVcdTimescale(text)) {
    Check(timescale->name == text);
  }
  constexpr std::chrono::year_month_day kDay{std::chrono::year{2026} / 12 / 23};
  constexpr veltrano::diagram::Micros kDayOf = 5 * veltrano::kMicrosecondsPerDay + 1;
  if (const auto time = veltrano::diagram::ParseDiagramTime(text, kDay, kDayOf)) {
    // Within the years that four digits name, counted from kDay's midnight.
    Check(*time > -10'000LL * 366 * veltrano::kMicrosecondsPerDay &&
          *time < 10'000LL * 366 * veltrano::kMicrosecondsPerDay);
    if (!veltrano::diagram::DiagramTimeHasDate(text)) {
      Check(*time >= 5 * veltrano::kMicrosecondsPerDay &&
            *time < 6 * veltrano::kMicrosecondsPerDay);
    }
  }
  return 0;
}
