// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/analyze/analyze_run.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/call_analysis.h"
#include "sources/day_series.h"
#include "sinks/diagram_outputs.h"
#include "sources/inputs.h"
#include "engine/limits.h"
#include "engine/live_analysis.h"
#include "sinks/output_formats.h"
#include "apps/analyze/progress.h"
#include "apps/analyze/selection.h"
#include "diagram/drawing.h"
#include "diagram/layout.h"
#include "platform/capture/packet_capture.h"
#include "sources/port_setting.h"
#include "sources/session_files.h"
#include "sources/span_setting.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {
namespace {

// The diagram's and the dump's settings, checked before any input is read.
struct PictureSettings {
  std::optional<diagram::ImageFormat> format;  // a diagram is wanted
  diagram::ImageSize size;
  diagram::VcdTimescale timescale = diagram::kDefaultVcdTimescale;
  std::optional<std::uint64_t> samplerate;  // --format sr; none: the default
  std::optional<ChannelMapping> channels;   // of session files; none: their own
};

// --format sr writes its file through libsigrok, not through an output stream.
class NoOutput : public OutputStream {
 public:
  void Write(std::string_view) override {}
  void Commit() override {}
  bool colour() const override { return false; }
};

// The reason the settings are refused, or nothing.
std::optional<std::string> CheckPictureSettings(const AnalyzeOptions& options,
                                                PictureSettings& settings) {
  const bool window = !options.from.empty() || !options.to.empty();
  if (const auto refused =
          CheckSelectionTimes({options.call, options.from, options.to, options.findings_only})) {
    return refused;
  }
  if (!options.diagram.empty()) {
    settings.format = diagram::ImageFormatOfPath(options.diagram);
    if (!settings.format) {
      return "--diagram " + ShownText(options.diagram) +
             ": the name must end in .svg, .png or .pdf";
    }
    if (options.follow) return "--diagram draws a complete input; it cannot --follow";
  } else if (!options.size.empty()) {
    return "--size chooses how large --diagram draws; give --diagram FILE";
  }
  if (options.findings_only && options.format != OutputFormat::kReport &&
      options.format != OutputFormat::kJsonl) {
    return "--findings-only is for --format report or jsonl";
  }
  if (options.call && window) return "--call and --from/--to: choose one call or one window";
  if (options.count_open && !options.strict) return "--count-open is for --strict";
  if (!options.size.empty()) {
    const auto size = diagram::ParseImageSize(options.size);
    if (!size) {
      return "--size " + ShownText(options.size) + ": give WIDTHxHEIGHT in pixels, from " +
             std::to_string(diagram::kSmallestImage.width) + "x" +
             std::to_string(diagram::kSmallestImage.height) + " to " +
             std::to_string(diagram::kLargestImage.width) + "x" +
             std::to_string(diagram::kLargestImage.height);
    }
    settings.size = *size;
  }
  if (!options.timescale.empty()) {
    if (options.format != OutputFormat::kVcd) return "--timescale is for --format vcd";
    const auto timescale = diagram::ParseVcdTimescale(options.timescale);
    if (!timescale)
      return "--timescale " + ShownText(options.timescale) + ": give 1us, 10us, 100us or 1ms";
    settings.timescale = *timescale;
  }
  if (options.format == OutputFormat::kVcd && options.inputs.size() > 1) {
    return "--format vcd dumps one input; give one FILE";
  }
  if (!options.samplerate.empty()) {
    if (options.format != OutputFormat::kSr) return "--samplerate is for --format sr";
    settings.samplerate = ParseSampleRate(options.samplerate);
    if (!settings.samplerate) {
      return "--samplerate " + options.samplerate +
             ": give a whole number of Hz above 0, with k, M or G (1000, 20k, 1M)";
    }
  }
  if (options.format == OutputFormat::kSr) {
    if (options.output.empty() || options.output == kStandardInputName) {
      return "--format sr writes a session file; give it with -o FILE.sr";
    }
    if (options.inputs.size() > 1) return "--format sr writes one input; give one FILE";
    if (options.follow) return "--format sr writes a complete input; it cannot --follow";
  }
  if (!options.channels.empty()) {
    if (std::none_of(options.inputs.begin(), options.inputs.end(),
                     [](const std::string& name) { return IsSessionFilePath(name); })) {
      return "--channels names the channels of session files (.sr); give one";
    }
    settings.channels = DefaultDeviceMapping();
    const auto fault = ParseChannelOptions(
        options.channels, *settings.channels,
        [](std::string_view key, std::string_view) -> std::optional<std::string> {
          return UnknownOption(key);
        });
    if (fault) {
      return "--channels " + options.channels + ": " + *fault +
             "; give fa=CH,fb=CH,ba=CH,bb=CH and invert, such as fa=D4,fb=D5,ba=D6,bb=D7";
    }
  }
  for (const std::string& name : options.inputs) {
    if (options.follow && IsSessionFilePath(name)) {
      return "--follow reads a growing recording; " + name + " is a session file, read whole";
    }
  }
  return std::nullopt;
}

// The diagram's selection from the options, its times read against the first input's date and
// the picture time of its first change.
std::optional<diagram::DiagramSelection> ReadSelection(const AnalyzeOptions& options,
                                                       const std::chrono::year_month_day& date,
                                                       diagram::Micros first, std::string& why) {
  diagram::DiagramSelection selection;
  selection.call = options.call;
  for (const auto& [text, name, time] : {std::tuple{&options.from, "--from", &selection.from},
                                         std::tuple{&options.to, "--to", &selection.to}}) {
    if (text->empty()) continue;
    *time = diagram::ParseDiagramTime(*text, date, first);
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
  if (selection.from && selection.to && *selection.to <= *selection.from &&
      options.to.find_first_of("T ") == std::string::npos) {
    *selection.to += kMicrosecondsPerDay;  // a time of day before --from lies on the next day
  }
  return selection;
}

// Whether an input goes on with the one before it as one timeline: both recordings with dates,
// of one signalling system, the later beginning where the earlier ended or after.
bool GoesOn(const InputInfo& before, const InputInfo& next, std::int64_t last_time,
            std::int64_t first_time) {
  return before.dated && next.dated && !before.log_file && !next.log_file &&
         before.system == next.system && first_time >= last_time;
}

// The refusal of a selection too full to draw: how much it holds and what to ask for instead.
std::string TooFullText(const AnalyzeOptions& options, const diagram::Overfull& held,
                        const PictureSettings& pictures) {
  const std::size_t most = diagram::MostChanges(pictures.size.width);
  const std::string width = std::to_string(
      pictures.size.width > 0 ? pictures.size.width : static_cast<int>(diagram::kLargestAutoWidth));
  const std::string room = std::to_string(most) + " a picture " + width + " pixels wide can show";
  if (options.call) {
    return "--call " + std::to_string(*options.call) + ": the call holds more than " + room +
           "; draw part of it with --from and --to";
  }
  const bool window = !options.from.empty() || !options.to.empty();
  return std::string("--diagram: the ") + (window ? "window" : "input") + " holds " +
         std::to_string(held.calls) + (held.calls == 1 ? " call" : " calls") + " and " +
         std::to_string(held.changes) + " changes, more than the " + room +
         "; draw one call with --call N or a narrower window with --from and --to";
}

// Whether two paths name one file: spelt alike once "." and ".." are taken out, or one file
// that exists.
bool OneFile(const std::string& a, const std::string& b, OutputOpener& outputs) {
  return std::filesystem::path(a).lexically_normal() ==
             std::filesystem::path(b).lexically_normal() ||
         outputs.SameFile(a, b);
}

// The reason the outputs are refused: one that is an input, or both one file (writing one would
// destroy the other); or nothing.
std::optional<std::string> CheckOutputsApart(const AnalyzeOptions& options, OutputOpener& outputs) {
  const std::pair<std::string_view, const std::string*> named[] = {{"-o", &options.output},
                                                                   {"--diagram", &options.diagram}};
  for (const auto& [option, path] : named) {
    if (path->empty()) continue;
    for (const std::string& input : options.inputs) {
      if (input != kStandardInputName && OneFile(*path, input, outputs)) {
        return std::string(option) + " " + ShownText(*path) +
               ": it is an input too, and the output would replace it; name another file";
      }
    }
  }
  if (!options.output.empty() && !options.diagram.empty() &&
      OneFile(options.output, options.diagram, outputs)) {
    return "-o " + ShownText(options.output) + " and --diagram " + ShownText(options.diagram) +
           " are one file, and one output would replace the other; name two files";
  }
  return std::nullopt;
}

// The bytes of the text inputs (a folder's day files counted), for the progress line; nothing
// when an input's size is not known (standard input, a session file).
std::optional<std::uint64_t> TotalBytes(const std::vector<std::string>& texts,
                                        FollowedFiles& folders) {
  std::uint64_t total = 0;
  for (const std::string& name : texts) {
    if (name == kStandardInputName || IsSessionFilePath(name)) return std::nullopt;
    switch (folders.KindOf(name)) {
      case FollowedFiles::Kind::kFile:
        total += folders.Size(name);
        break;
      case FollowedFiles::Kind::kFolder:
        for (const std::string& day : DayFilesOf(folders, name)) total += folders.Size(day);
        break;
      default:
        return std::nullopt;  // a pipe or a device: its size says nothing
    }
  }
  return total;
}

// Draws the diagram the options ask for into its file; the refusal, or nothing.
std::optional<std::string> DrawDiagram(const AnalyzeOptions& options,
                                       const PictureSettings& pictures, const DiagramSink& sink,
                                       OutputOpener& outputs) {
  if (!sink.Refusal().empty()) return sink.Refusal();
  if (const auto held = sink.TooFull()) return TooFullText(options, *held, pictures);
  const auto picture = sink.Build();
  if (!picture) {
    return options.call ? "--call " + std::to_string(*options.call) + ": no such call in the input"
                        : std::string("--diagram: the window holds no time of the input");
  }
  const std::unique_ptr<OutputStream> image = outputs.Open(options.diagram);
  image->Write(diagram::DrawPicture(*picture, *pictures.format, pictures.size));
  image->Commit();
  return std::nullopt;
}

}  // namespace

int AnalyzeRun(const AnalyzeOptions& options, LineInput& files, OutputOpener& outputs,
               StandardOutput& errors, PreciseClock& clock, LogicLibrary& logic,
               FollowedFiles* folders, StatusDisplay* progress_display) {
  // Following, the output shows how far the reading has come.
  ProgressLine progress(options.follow || options.show_limits ? nullptr : progress_display, clock,
                        kAnalyzeProgramName);
  auto refuse = [&errors, &progress](const std::string& message) {
    progress.Erase();
    errors.Write(std::string(kAnalyzeProgramName) + ": " + message + "\n");
    return kExitBadInput;
  };
  try {
    Limits limits;
    for (const std::string& setting : options.limits) limits.Apply(setting);
    limits.CheckRanges();
    // And with the defaults the system chosen sets otherwise (a variant's).
    if (options.system) limits.UnderSystem(SystemOf(*options.system).limits).CheckRanges();
    PictureSettings pictures;
    if (const auto refused = CheckPictureSettings(options, pictures)) return refuse(*refused);
    if (const auto refused = CheckOutputsApart(options, outputs)) return refuse(*refused);
    // Following, the output is written in place as objects complete (it can be tailed); a
    // session file is written by its writer.
    const std::unique_ptr<OutputStream> out =
        options.format == OutputFormat::kSr && !options.show_limits ? std::make_unique<NoOutput>()
        : options.follow ? outputs.OpenGrowing(options.output)
                         : outputs.Open(options.output);
    if (options.show_limits) {
      // Under the system chosen, with the defaults it sets otherwise.
      out->Write(LimitsText(options.system ? limits.UnderSystem(SystemOf(*options.system).limits)
                                           : limits));
      out->Commit();
      return kExitComplete;
    }
    if (out->terminal()) progress.QuietWhileReading();

    const std::unique_ptr<OutputWriter> writer =
        MakeWriter(options.format, {*out, out->colour(), pictures.timescale, options.findings_only,
                                    &logic, options.output, pictures.samplerate});
    // A folder of day files is several inputs too.
    writer->set_name_inputs(options.inputs.size() > 1);
    // The output shows what the selection takes; the diagram draws its own selection.
    SelectingSink selected(*writer,
                           {options.call, options.from, options.to, options.findings_only});
    AnalysisSink& shown = selected.any() ? static_cast<AnalysisSink&>(selected) : *writer;
    DiagramSink diagram_sink(
        [&options](const std::chrono::year_month_day& date, diagram::Micros first,
                   std::string& why) { return ReadSelection(options, date, first, why); },
        diagram::MostChanges(pictures.size.width));
    TeeSink both(shown, diagram_sink);
    AnalysisSink& sink = pictures.format ? static_cast<AnalysisSink&>(both) : shown;
    Summary total;
    int next_call = 1;
    // Said once the run is complete: a refusal is its only line.
    std::vector<std::string> warnings;
    // The inputs stay open to the end: the outputs name an input's times by its info.
    std::vector<std::unique_ptr<TextLineReader>> readers;
    std::vector<std::unique_ptr<ChangeInput>> inputs;
    std::unique_ptr<CallAnalysis> analysis;
    std::unique_ptr<LiveAnalysis> live;
    std::int64_t last_time = 0;
    auto finish = [&] {
      if (!analysis) return;
      total.Add(analysis->Finish());
      next_call = analysis->last_call() + 1;
      live.reset();
      analysis.reset();
    };
    // An input begins: the next day's file of a trunk goes on with the one before (one timeline,
    // so that a call over midnight is one call); anything else begins an analysis of its own.
    auto begin = [&](ChangeInput& input, bool goes_on) {
      if (!goes_on) finish();
      writer->BeginInput(input.info());
      selected.BeginInput(input.info());
      diagram_sink.BeginInput(input.info());
      if (!analysis) {
        analysis = std::make_unique<CallAnalysis>(input.info().system, limits, sink, next_call);
        live = std::make_unique<LiveAnalysis>(*analysis);
      }
    };
    // Its changes from the first on, and its warning once it has none left.
    auto feed = [&](ChangeInput& input, std::optional<Change> change) {
      for (; change; change = input.Next()) {
        progress.OnChange();
        live->Feed(*change);
        last_time = change->time;
      }
      if (const std::optional<std::string> warning = input.warning()) {
        warnings.push_back(*warning);
      }
    };
    // The spans first (--port, and the captures among the files), every channel an input.
    std::vector<std::pair<std::string, std::string>> span_names;  // setting, name
    if (!options.port.empty()) span_names.emplace_back(options.port, options.port);
    std::vector<std::string> texts;
    for (const std::string& name : options.inputs) {
      if (name != kStandardInputName && FileBeginsAsCapture(name)) {
        span_names.emplace_back(std::string(kSatopPrefix) + name, name);
      } else {
        texts.push_back(name);
      }
    }
    if (progress_display != nullptr && folders != nullptr && span_names.empty()) {
      progress.set_total_bytes(TotalBytes(texts, *folders));
    }
    writer->set_name_channels(!span_names.empty());
    std::vector<std::unique_ptr<SpanInputs>> spans;
    for (const auto& [setting, name] : span_names) {
      spans.push_back(std::make_unique<SpanInputs>(OpenSpanInputs(setting, name, options.system)));
      SpanInputs& span = *spans.back();
      if (!span.notice.empty()) warnings.push_back(span.notice);
      if (!span.alarms.empty()) {
        // The span's own findings, an input of their own before its channels.
        finish();
        writer->BeginInput(span.span);
        selected.BeginInput(span.span);
        Summary alarms;
        for (const Finding& alarm : span.alarms) {
          shown.OnFinding(alarm);
          ++alarms.findings[static_cast<int>(FindingKind::kLineAlarm)];
        }
        total.Add(alarms);
      }
      for (std::unique_ptr<ChangeInput>& channel : span.channels) {
        inputs.push_back(std::move(channel));
        begin(*inputs.back(), false);
        feed(*inputs.back(), inputs.back()->Next());
      }
    }
    // Following, a stop ends the run: no later input is read.
    bool stopped = false;
    // A log file or a recording, followed when asked; a followed day file of `folder` until the
    // next day's file appears.
    auto analyse_text = [&](const std::string& name, const std::optional<std::string>& folder) {
      readers.push_back(files.Open(name, options.follow));
      TextLineReader& reader = *readers.back();
      progress.Reading(&reader);
      if (options.follow) {
        // Set before the first line is read: while a new day's file has none yet, the line's
        // clock of the day before still runs.
        reader.set_wait_hook([&live, &writer, &clock] {
          if (live) live->Wait(clock.ReadSteadyMicroseconds());
          writer->Flush();
        });
        // Woken while nothing comes when the line's clock has something to decide.
        reader.set_wake_time([&live, &clock]() -> std::optional<WaitClock::time_point> {
          if (!live) return std::nullopt;
          const std::int64_t now = clock.ReadSteadyMicroseconds();
          const std::optional<std::int64_t> wake = live->NextWake(now);
          if (!wake) return std::nullopt;
          return WaitClock::now() +
                 std::chrono::microseconds(std::max<std::int64_t>(*wake - now, 0));
        });
        if (folder) {
          reader.set_superseded(*folder, [folders, folder = *folder, name] {
            return NextDayFile(*folders, folder, name).has_value();
          });
        }
      }
      // A followed file that was cut is analysed again from its start, as a new input.
      for (bool again = true; again;) {
        std::unique_ptr<ChangeInput> opened;
        try {
          opened = OpenChangeInput(reader, name, options.system, !options.follow);
        } catch (const AnalysisError&) {
          if (!reader.Stopped()) throw;
          stopped = true;  // stopped before its first line: nothing of it to analyse
          return;
        }
        inputs.push_back(std::move(opened));
        ChangeInput& input = *inputs.back();
        const std::optional<Change> change = input.Next();
        const bool goes_on =
            analysis && change && inputs.size() > 1 &&
            GoesOn(inputs[inputs.size() - 2]->info(), input.info(), last_time, change->time);
        // What the line's clock decides before the next file's first change belongs to the file
        // before (as when it was followed, and the clock ran on while it waited).
        if (goes_on) analysis->AdvanceClock(change->time - 1);
        begin(input, goes_on);
        feed(input, change);
        again = reader.StartedOver();
        if (again) {
          finish();
          errors.Write(std::string(kAnalyzeProgramName) + ": " + ShownText(name) +
                       ": truncated; reading it again from its start\n");
        }
      }
      stopped = reader.Stopped();
      progress.Reading(nullptr);
    };
    // Following a path that is not there yet: said in one line, then waited for.
    std::vector<std::string> awaited;
    auto await = [&](const std::string& path, std::string_view what,
                     const std::function<bool()>& ready) {
      if (ready()) return true;
      if (std::find(awaited.begin(), awaited.end(), path) == awaited.end()) {
        awaited.push_back(path);
        errors.Write(std::string(kAnalyzeProgramName) + ": " + ShownText(path) + ": " +
                     std::string(what) + "\n");
      }
      return files.WaitUntil(path, ready);
    };
    // The day files of a folder from `first` on, one timeline; following, each next day's file
    // is taken up when it appears, and waited for.
    auto analyse_days = [&](const std::string& folder, std::optional<std::string> day) {
      writer->set_name_inputs(true);
      while (day && !stopped) {
        analyse_text(*day, options.follow ? std::optional<std::string>(folder) : std::nullopt);
        if (stopped) return;
        std::optional<std::string> next = NextDayFile(*folders, folder, *day);
        if (!next && options.follow && !files.WaitUntil(folder, [&] {
              next = NextDayFile(*folders, folder, *day);
              return next.has_value();
            })) {
          stopped = true;
        }
        day = next;
      }
    };
    for (const std::string& name : texts) {
      if (stopped) break;
      if (IsSessionFilePath(name)) {
        inputs.push_back(OpenSessionFileInput(logic, name, options.system, pictures.channels));
        begin(*inputs.back(), false);
        feed(*inputs.back(), inputs.back()->Next());
        continue;
      }
      if (folders == nullptr || name == kStandardInputName) {
        analyse_text(name, std::nullopt);
        continue;
      }
      if (options.follow && !await(name, "not there yet; following it once it appears", [&] {
            return folders->KindOf(name) != FollowedFiles::Kind::kMissing;
          })) {
        break;
      }
      if (folders->KindOf(name) == FollowedFiles::Kind::kFolder) {
        if (options.format == OutputFormat::kVcd || options.format == OutputFormat::kSr) {
          return refuse(ShownText(name) +
                        ": a folder of day files is several inputs, and --format " +
                        (options.format == OutputFormat::kVcd ? "vcd dumps" : "sr writes") +
                        " one; give one FILE");
        }
        std::optional<std::string> first = NextDayFile(*folders, name, "");
        if (!first && !options.follow) {
          return refuse(ShownText(name) +
                        ": a folder without day files (YYYY-MM-DD.trace, as veltrano-record "
                        "--daily writes them); give a recording or a folder of day files");
        }
        if (!first && !await(name, "no day file yet; following the first once it appears", [&] {
              first = NextDayFile(*folders, name, "");
              return first.has_value();
            })) {
          break;
        }
        analyse_days(name, first);
      } else if (const std::optional<std::string> folder = FolderOfDayFile(name);
                 folder && options.follow) {
        analyse_days(*folder, name);  // following a day file goes on into the next days'
      } else {
        analyse_text(name, std::nullopt);
      }
    }
    finish();
    writer->OnSummary(total);
    writer->Flush();
    if (pictures.format) {
      progress.Say("drawing " + ShownText(options.diagram));
      if (const auto refused = DrawDiagram(options, pictures, diagram_sink, outputs)) {
        return refuse(*refused);
      }
    }
    progress.Erase();
    out->Commit();
    if (const auto warning = writer->CompletionWarning()) warnings.push_back(*warning);
    for (const std::string& warning : warnings) {
      errors.Write(std::string(kAnalyzeProgramName) + ": " + warning + "\n");
    }
    // A call still open at the end of an input is no fault (a day file of a busy trunk nearly
    // always ends in one) unless asked for.
    const int found =
        total.FindingCount() -
        (options.count_open ? 0 : total.findings[static_cast<int>(FindingKind::kOpenCall)]);
    return options.strict && found > 0 ? kExitFindings : kExitComplete;
  } catch (const AnalysisError& error) {
    return refuse(error.what());
  } catch (const LineInputError& error) {
    return refuse(error.what());
  } catch (const OutputError& error) {
    return refuse(error.what());
  } catch (const diagram::RenderError& error) {
    return refuse(ShownText(options.diagram) + ": " + error.what());
  }
}

}  // namespace veltrano::analysis
