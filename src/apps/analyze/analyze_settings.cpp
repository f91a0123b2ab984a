// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/analyze/analyze_settings.h"

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "apps/analyze/selection.h"
#include "sources/port_setting.h"
#include "sinks/output_formats.h"
#include "text/quoted_text.h"
#include "time/time_units.h"

namespace veltrano::analysis {
namespace {

// "--timescale is for --format vcd".
std::string IsFor(FormatOption option) {
  return std::string(FormatOptionName(option)) + " is for " + FormatsTaking(option);
}

// Whether two paths name one file: spelt alike once "." and ".." are taken out, or one file
// that exists.
bool OneFile(const std::string& a, const std::string& b, OutputOpener& outputs) {
  // The spelling is compared first and needs no file on disk: "./a.svg" and "b/../a.svg" both
  // become "a.svg", so a clash between outputs not written yet is still found. SameFile then
  // covers files that exist under names spelt differently.
  return std::filesystem::path(a).lexically_normal() ==
             std::filesystem::path(b).lexically_normal() ||
         outputs.SameFile(a, b);
}

using Refusal = std::optional<std::string>;

// The diagram's file, and --size only with it.
Refusal CheckDiagramFile(const AnalyzeOptions& options, PictureSettings& settings) {
  if (!options.diagram.empty()) {
    // An unknown ending leaves the optional empty, which elsewhere means that no diagram is
    // wanted, so it has to be refused here and not passed on.
    settings.format = diagram::ImageFormatOfPath(options.diagram);
    if (!settings.format) {
      return "--diagram " + ShownText(options.diagram) +
             ": the name must end in .svg, .png or .pdf";
    }
    if (options.follow) return "--diagram draws a complete input; it cannot --follow";
  } else if (!options.size.empty()) {
    // Reached only when no diagram is named, so a size that would have no effect is refused and
    // not silently dropped.
    return "--size chooses how large --diagram draws; give --diagram FILE";
  }
  return std::nullopt;
}

// What the output shows and when the run counts as failed.
Refusal CheckSelection(const AnalyzeOptions& options, const OutputFormatRow& format) {
  if (options.findings_only && !format.Takes(FormatOption::kFindingsOnly)) {
    return IsFor(FormatOption::kFindingsOnly);
  }
  // One end is enough to make a window: --call with --from alone is refused just as it is with
  // both.
  const bool window = !options.from.empty() || !options.to.empty();
  if (options.call && window) return "--call and --from/--to: choose one call or one window";
  if (options.count_open && !options.strict) return "--count-open is for --strict";
  return std::nullopt;
}

// CheckDiagramFile runs earlier and refuses a size without a diagram, so a size that gets this far
// belongs to one. Without --size, settings.size keeps the value it was constructed with.
Refusal CheckSize(const AnalyzeOptions& options, PictureSettings& settings) {
  if (options.size.empty()) return std::nullopt;
  const auto size = diagram::ParseImageSize(options.size);
  if (!size) {
    return "--size " + ShownText(options.size) + ": give WIDTHxHEIGHT in pixels, from " +
           std::to_string(diagram::kSmallestImage.width) + "x" +
           std::to_string(diagram::kSmallestImage.height) + " to " +
           std::to_string(diagram::kLargestImage.width) + "x" +
           std::to_string(diagram::kLargestImage.height);
  }
  settings.size = *size;
  return std::nullopt;
}

// The options only some formats take, each for a format that takes it.
Refusal CheckFormatOptions(const AnalyzeOptions& options, const OutputFormatRow& format,
                           PictureSettings& settings) {
  if (!options.timescale.empty()) {
    // Whether the format takes the option is asked before the value is read, so a wrong value
    // given to a wrong format is answered with the formats that do take it. --samplerate below
    // follows the same order.
    if (!format.Takes(FormatOption::kTimescale)) return IsFor(FormatOption::kTimescale);
    const auto timescale = diagram::ParseVcdTimescale(options.timescale);
    if (!timescale) {
      return "--timescale " + ShownText(options.timescale) + ": give 1us, 10us, 100us or 1ms";
    }
    settings.timescale = *timescale;
  }
  if (!options.samplerate.empty()) {
    if (!format.Takes(FormatOption::kSampleRate)) return IsFor(FormatOption::kSampleRate);
    // The parsed result goes straight into the setting. Empty there stands for the default rate,
    // so a failed parse must be refused on the spot, or the run would go on at a rate nobody asked
    // for.
    settings.samplerate = ParseSampleRate(options.samplerate);
    if (!settings.samplerate) {
      return "--samplerate " + options.samplerate +
             ": give a whole number of Hz above 0, with k, M or G (1000, 20k, 1M)";
    }
  }
  return std::nullopt;
}

// What the format's row asks of the run: a file of its own, one input, a complete input.
Refusal CheckFormatNeeds(const AnalyzeOptions& options, const OutputFormatRow& format) {
  // In the format's row, own_file and one_input are both condition and wording: empty text means
  // no such demand, and any other text is put into the refusal as it stands.
  const std::string named = "--format " + std::string(format.name);
  if (!format.own_file.empty() &&
      (options.output.empty() || options.output == kStandardInputName)) {
    return named + " writes " + std::string(format.own_file);
  }
  if (!format.one_input.empty() && options.inputs.size() > 1) {
    return named + " " + std::string(format.one_input) + " one input; give one FILE";
  }
  if (format.complete_input && options.follow) {
    return named + " writes a complete input; it cannot --follow";
  }
  return std::nullopt;
}

// The session files among the inputs: their channels, and they are read whole.
Refusal CheckSessionFiles(const AnalyzeOptions& options, PictureSettings& settings) {
  if (!options.channels.empty()) {
    // One session file among the inputs is enough; recordings of other kinds may stand beside it.
    // With no inputs at all, none_of is true and the option is refused.
    if (std::none_of(options.inputs.begin(), options.inputs.end(),
                     [](const std::string& name) { return IsSessionFilePath(name); })) {
      return "--channels names the channels of session files (.sr); give one";
    }
    // The optional must hold a mapping before it is dereferenced in the call below. Setting it
    // also marks that the channels were given, since an empty one leaves session files to their
    // own.
    settings.channels = DefaultDeviceMapping();
    const auto fault = ParseChannelOptions(
        options.channels, *settings.channels,
        [](std::string_view key, std::string_view) -> std::optional<std::string> {
          // Each key handed to this callback is answered as unknown, so --channels adds no keys of
          // its own to those the parser handles itself.
          return UnknownOption(key);
        });
    if (fault) {
      return "--channels " + options.channels + ": " + *fault +
             "; give fa=CH,fb=CH,ba=CH,bb=CH and invert, such as fa=D4,fb=D5,ba=D6,bb=D7";
    }
  }
  // This applies with or without --channels, and a single session file among several inputs
  // refuses the whole followed run.
  for (const std::string& name : options.inputs) {
    if (options.follow && IsSessionFilePath(name)) {
      return "--follow reads a growing recording; " + name + " is a session file, read whole";
    }
  }
  return std::nullopt;
}

}  // namespace

// The checks write into `settings` as they go, so a refusal can leave it partly filled: --diagram
// a.svg with --follow has already set the format when it is refused. Use `settings` only when
// nothing is returned.
std::optional<std::string> CheckSettings(const AnalyzeOptions& options, PictureSettings& settings) {
  const OutputFormatRow& format = RowOf(options.format);
  // In this order: the first refusal is the one told.
  Refusal refused =
      CheckSelectionTimes({options.call, options.from, options.to, options.findings_only});
  if (!refused) refused = CheckDiagramFile(options, settings);
  if (!refused) refused = CheckSelection(options, format);
  if (!refused) refused = CheckSize(options, settings);
  if (!refused) refused = CheckFormatOptions(options, format, settings);
  if (!refused) refused = CheckFormatNeeds(options, format);
  if (!refused) refused = CheckSessionFiles(options, settings);
  return refused;
}

std::optional<diagram::DiagramSelection> ReadSelection(const AnalyzeOptions& options,
                                                       const std::chrono::year_month_day& date,
                                                       diagram::Micros first, std::string& why) {
  diagram::DiagramSelection selection;
  selection.call = options.call;
  // Each tuple holds pointers, so one loop body reads either option and writes its time directly
  // into `selection`.
  for (const auto& [text, name, time] : {std::tuple{&options.from, "--from", &selection.from},
                                         std::tuple{&options.to, "--to", &selection.to}}) {
    // An option not given leaves its time unset, so the window has no limit set on that side.
    if (text->empty()) continue;
    *time = diagram::ParseDiagramTime(*text, date, first);
    // A dated time cannot be placed when the input has no valid date, however well it is written,
    // so this gets its own reason before the general one about the form.
    if (!*time && !date.ok() && diagram::DiagramTimeHasDate(*text)) {
      why = std::string(name) + " " + ShownText(*text) +
            ": the input has no date (a log file, or a trace without a date line), so no time "
            "of it has one; give HH:MM[:SS[.f]]";
      return std::nullopt;
    }
    if (!*time) {
      why = std::string(name) + " " + ShownText(*text) +
            ": give HH:MM[:SS[.f]] or YYYY-MM-DDTHH:MM[:SS[.f]]";
      return std::nullopt;
    }
  }
  // With both times read on one day, --from 23:50 --to 00:10 puts the end 23 h 40 min before the
  // start; the added day makes it a window of 20 minutes. Equal times become a full day. A "T" or
  // a space in --to marks a time with its own date, which is left as read.
  if (selection.from && selection.to && *selection.to <= *selection.from &&
      options.to.find_first_of("T ") == std::string::npos) {
    *selection.to += kMicrosecondsPerDay;  // a time of day before --from lies on the next day
  }
  return selection;
}

std::optional<std::string> CheckOutputsApart(const AnalyzeOptions& options, OutputOpener& outputs) {
  const std::pair<std::string_view, const std::string*> named[] = {{"-o", &options.output},
                                                                   {"--diagram", &options.diagram}};
  for (const auto& [option, path] : named) {
    if (path->empty()) continue;
    for (const std::string& input : options.inputs) {
      // The standard input name is skipped because it stands for a stream, not for a file that an
      // output could replace.
      if (input != kStandardInputName && OneFile(*path, input, outputs)) {
        return std::string(option) + " " + ShownText(*path) +
               ": it is an input too, and the output would replace it; name another file";
      }
    }
  }
  // The loop above compares outputs only with inputs, so the two outputs still have to be held
  // against each other: -o out.svg with --diagram ./out.svg is refused even before either file
  // exists.
  if (!options.output.empty() && !options.diagram.empty() &&
      OneFile(options.output, options.diagram, outputs)) {
    return "-o " + ShownText(options.output) + " and --diagram " + ShownText(options.diagram) +
           " are one file, and one output would replace the other; name two files";
  }
  return std::nullopt;
}

}  // namespace veltrano::analysis
