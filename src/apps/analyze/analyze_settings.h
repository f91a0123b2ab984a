// SPDX-License-Identifier: GPL-3.0-or-later
// The settings of a run of veltrano-analyze, checked before any input is read: the selection,
// the diagram's, the format's (as its row in sinks/output_formats.h has them), and the outputs
// apart from the inputs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "apps/analyze/analyze_options.h"
#include "diagram/drawing.h"
#include "diagram/layout.h"
#include "diagram/picture_collector.h"
#include "diagram/vcd_writer.h"
#include "platform/files/line_input.h"
#include "platform/files/output_file.h"
#include "sources/session_files.h"

namespace veltrano::analysis {

// The diagram's and the dump's settings, checked before any input is read.
struct PictureSettings {
  std::optional<diagram::ImageFormat> format;  // a diagram is wanted
  diagram::ImageSize size;
  diagram::VcdTimescale timescale = diagram::kDefaultVcdTimescale;
  std::optional<std::uint64_t> samplerate;  // --format sr; none: the default
  std::optional<ChannelMapping> channels;   // of session files; none: their own
};

// The reason the settings are refused (one line), or nothing; fills `settings`.
std::optional<std::string> CheckSettings(const AnalyzeOptions& options, PictureSettings& settings);

// The reason the outputs are refused: one that is an input, or both one file (writing one would
// destroy the other); or nothing.
std::optional<std::string> CheckOutputsApart(const AnalyzeOptions& options, OutputOpener& outputs);

// The diagram's selection from the options, its times read against the first input's date and
// the picture time of its first change; nothing, with the reason in `why`, when they cannot be.
std::optional<diagram::DiagramSelection> ReadSelection(const AnalyzeOptions& options,
                                                       const std::chrono::year_month_day& date,
                                                       diagram::Micros first, std::string& why);

}  // namespace veltrano::analysis
