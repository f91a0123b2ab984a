// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/analyze/analyze_run.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/analyze/analyze_settings.h"
#include "apps/analyze/progress.h"
#include "apps/analyze/selection.h"
#include "diagram/drawing.h"
#include "diagram/layout.h"
#include "engine/call_analysis.h"
#include "engine/limits.h"
#include "engine/live_analysis.h"
#include "platform/capture/packet_capture.h"
#include "sinks/call_id.h"
#include "sinks/diagram_sink.h"
#include "sinks/fan_out.h"
#include "sinks/output_formats.h"
#include "sources/day_series.h"
#include "sources/inputs.h"
#include "sources/port_setting.h"
#include "sources/session_files.h"
#include "sources/span_setting.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {
namespace {

// A format that writes its file itself (sr, through libsigrok) writes nothing to the stream.
class NoOutput : public OutputStream {
 public:
  void Write(std::string_view) override {}
  void Commit() override {}
  bool colour() const override { return false; }
};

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

// One run: the settings checked, the output and its sinks made, the spans and then the other
// inputs analysed in turn, and the run completed (the summary, the diagram, the warnings).
class AnalysisRun {
 public:
  AnalysisRun(const AnalyzeOptions& options, LineInput& files, OutputOpener& outputs,
              StandardOutput& errors, PreciseClock& clock, LogicLibrary& logic,
              FollowedFiles* folders, StatusDisplay* progress_display)
      : options_(options),
        format_(RowOf(options.format)),
        files_(files),
        outputs_(outputs),
        errors_(errors),
        clock_(clock),
        logic_(logic),
        folders_(folders),
        progress_display_(progress_display),
        // Following, the output shows how far the reading has come.
        progress_(options.follow || options.show_limits ? nullptr : progress_display, clock,
                  kAnalyzeProgramName) {}

  int Run() {
    try {
      return Analyse();
    } catch (const AnalysisError& error) {
      return Refuse(error.what());
    } catch (const LineInputError& error) {
      return Refuse(error.what());
    } catch (const OutputError& error) {
      return Refuse(error.what());
    } catch (const diagram::RenderError& error) {
      return Refuse(ShownText(options_.diagram) + ": " + error.what());
    }
  }

 private:
  // A refusal: one line on standard error.
  int Refuse(const std::string& message) {
    progress_.Erase();
    errors_.Write(std::string(kAnalyzeProgramName) + ": " + message + "\n");
    return kExitBadInput;
  }
  void Warn(const std::string& text) {
    errors_.Write(std::string(kAnalyzeProgramName) + ": " + text + "\n");
  }

  int Analyse() {
    for (const std::string& setting : options_.limits) limits_.Apply(setting);
    limits_.CheckRanges();
    // And with the defaults the system chosen sets otherwise (a variant's).
    if (options_.system) limits_.UnderSystem(SystemOf(*options_.system).limits).CheckRanges();
    if (const auto refused = CheckSettings(options_, pictures_)) return Refuse(*refused);
    if (const auto refused = CheckOutputsApart(options_, outputs_)) return Refuse(*refused);
    OpenOutput();
    if (options_.show_limits) {
      // Under the system chosen, with the defaults it sets otherwise.
      out_->Write(LimitsText(
          options_.system ? limits_.UnderSystem(SystemOf(*options_.system).limits) : limits_));
      out_->Commit();
      return kExitComplete;
    }
    MakeSinks();
    SortInputs();
    AnalyseSpans();
    if (const std::optional<int> refused = AnalyseTexts()) return *refused;
    return Complete();
  }

  // Following, the output is written in place as objects complete (it can be tailed); a format
  // that writes its own file is given no stream.
  void OpenOutput() {
    out_ = !format_.own_file.empty() && !options_.show_limits ? std::make_unique<NoOutput>()
           : options_.follow ? outputs_.OpenGrowing(options_.output)
                             : outputs_.Open(options_.output);
    if (out_->terminal()) progress_.QuietWhileReading();
  }

  // The format's writer, behind the selection; the diagram's sink beside them when one is drawn.
  void MakeSinks() {
    writer_ = MakeWriter(options_.format,
                         {*out_, out_->colour(), pictures_.timescale, options_.findings_only,
                          &logic_, options_.output, pictures_.samplerate});
    // A folder of day files is several inputs too.
    writer_->set_name_inputs(options_.inputs.size() > 1);
    // The output shows what the selection takes; the diagram draws its own selection.
    selected_ = std::make_unique<SelectingSink>(
        *writer_,
        OutputSelection{options_.call, options_.from, options_.to, options_.findings_only});
    shown_ = selected_->any() ? static_cast<Sink*>(selected_.get()) : writer_.get();
    sinks_.Add(*shown_);
    if (pictures_.format) {
      diagram_ = std::make_unique<DiagramSink>(
          [this](const std::chrono::year_month_day& date, diagram::Micros first, std::string& why) {
            return ReadSelection(options_, date, first, why);
          },
          diagram::MostChanges(pictures_.size.width));
      sinks_.Add(*diagram_);
    }
  }

  // The spans first (--port, and the captures among the files), every channel an input; then
  // the texts (log files, recordings, folders of day files, session files).
  void SortInputs() {
    if (!options_.port.empty()) span_names_.emplace_back(options_.port, options_.port);
    for (const std::string& name : options_.inputs) {
      if (name != kStandardInputName && FileBeginsAsCapture(name)) {
        span_names_.emplace_back(std::string(kSatopPrefix) + name, name);
      } else {
        texts_.push_back(name);
      }
    }
    if (progress_display_ != nullptr && folders_ != nullptr && span_names_.empty()) {
      progress_.set_total_bytes(TotalBytes(texts_, *folders_));
    }
    writer_->set_name_channels(!span_names_.empty());
  }

  // The analysis of an input ends: its summary counts, and the next calls number on.
  void Finish() {
    if (!analysis_) return;
    total_.Add(analysis_->Finish());
    next_call_ = analysis_->last_call() + 1;
    live_.reset();
    analysis_.reset();
  }

  // An input begins: the next day's file of a trunk goes on with the one before (one timeline,
  // so that a call over midnight is one call); anything else begins an analysis of its own.
  void Begin(ChangeInput& input, bool goes_on) {
    if (!goes_on) Finish();
    sinks_.BeginInput(input.info());
    if (!analysis_) {
      analysis_ = std::make_unique<CallAnalysis>(input.info().system, limits_, sinks_, next_call_);
      live_ = std::make_unique<LiveAnalysis>(*analysis_);
    }
    analysis_->set_call_ids(
        [&info = input.info()](std::int64_t seizure) { return CallId(info, seizure); });
  }

  // Its changes from the first on, and its warning once it has none left.
  void Feed(ChangeInput& input, std::optional<Change> change) {
    for (; change; change = input.Next()) {
      progress_.OnChange();
      live_->Feed(*change);
      last_time_ = change->time;
    }
    if (const std::optional<std::string> warning = input.warning()) warnings_.push_back(*warning);
  }

  // An input read whole, from its first change on, as an analysis of its own.
  void AnalyseWhole(std::unique_ptr<ChangeInput> input) {
    inputs_.push_back(std::move(input));
    Begin(*inputs_.back(), false);
    Feed(*inputs_.back(), inputs_.back()->Next());
  }

  void AnalyseSpans() {
    for (const auto& [setting, name] : span_names_) {
      spans_.push_back(
          std::make_unique<SpanInputs>(OpenSpanInputs(setting, name, options_.system)));
      SpanInputs& span = *spans_.back();
      if (!span.notice.empty()) warnings_.push_back(span.notice);
      if (!span.alarms.empty()) ShowSpanAlarms(span);
      for (std::unique_ptr<ChangeInput>& channel : span.channels) AnalyseWhole(std::move(channel));
    }
  }

  // The span's own findings, an input of their own before its channels, shown (not drawn).
  void ShowSpanAlarms(const SpanInputs& span) {
    Finish();
    shown_->BeginInput(span.span);
    Summary alarms;
    for (const Finding& alarm : span.alarms) {
      shown_->OnFinding(alarm);
      ++alarms.findings[static_cast<int>(FindingKind::kLineAlarm)];
    }
    total_.Add(alarms);
  }

  // The text inputs in turn; the exit status of a refusal, or nothing.
  std::optional<int> AnalyseTexts() {
    for (const std::string& name : texts_) {
      if (stopped_) break;
      if (IsSessionFilePath(name)) {
        AnalyseWhole(OpenSessionFileInput(logic_, name, options_.system, pictures_.channels));
        continue;
      }
      if (folders_ == nullptr || name == kStandardInputName) {
        AnalyseText(name, std::nullopt);
        continue;
      }
      if (options_.follow && !Await(name, "not there yet; following it once it appears", [&] {
            return folders_->KindOf(name) != FollowedFiles::Kind::kMissing;
          })) {
        break;
      }
      if (folders_->KindOf(name) == FollowedFiles::Kind::kFolder) {
        const std::optional<int> refused = AnalyseFolder(name);
        if (refused || stopped_) return refused;  // a stop of the wait ends the run
      } else if (const std::optional<std::string> folder = FolderOfDayFile(name);
                 folder && options_.follow) {
        AnalyseDays(*folder, name);  // following a day file goes on into the next days'
      } else {
        AnalyseText(name, std::nullopt);
      }
    }
    return std::nullopt;
  }

  // A folder of day files, from its first; the exit status of a refusal, or nothing.
  std::optional<int> AnalyseFolder(const std::string& name) {
    if (!format_.one_input.empty()) {
      return Refuse(ShownText(name) + ": a folder of day files is several inputs, and --format " +
                    std::string(format_.name) + " " + std::string(format_.one_input) +
                    " one; give one FILE");
    }
    std::optional<std::string> first = NextDayFile(*folders_, name, "");
    if (!first && !options_.follow) {
      return Refuse(ShownText(name) +
                    ": a folder without day files (YYYY-MM-DD.trace, as veltrano-record "
                    "--daily writes them); give a recording or a folder of day files");
    }
    if (!first && !Await(name, "no day file yet; following the first once it appears", [&] {
          first = NextDayFile(*folders_, name, "");
          return first.has_value();
        })) {
      stopped_ = true;
      return std::nullopt;
    }
    AnalyseDays(name, first);
    return std::nullopt;
  }

  // Following a path that is not there yet: said in one line, then waited for.
  bool Await(const std::string& path, std::string_view what, const std::function<bool()>& ready) {
    if (ready()) return true;
    if (std::find(awaited_.begin(), awaited_.end(), path) == awaited_.end()) {
      awaited_.push_back(path);
      Warn(ShownText(path) + ": " + std::string(what));
    }
    return files_.WaitUntil(path, ready);
  }

  // The day files of a folder from `day` on, one timeline; following, each next day's file is
  // taken up when it appears, and waited for.
  void AnalyseDays(const std::string& folder, std::optional<std::string> day) {
    writer_->set_name_inputs(true);
    while (day && !stopped_) {
      AnalyseText(*day, options_.follow ? std::optional<std::string>(folder) : std::nullopt);
      if (stopped_) return;
      std::optional<std::string> next = NextDayFile(*folders_, folder, *day);
      if (!next && options_.follow && !files_.WaitUntil(folder, [&] {
            next = NextDayFile(*folders_, folder, *day);
            return next.has_value();
          })) {
        stopped_ = true;
      }
      day = next;
    }
  }

  // Following: while the reader waits for more, the line's clock runs on and the output is
  // handed on; a day file of `folder` is done with once the next day's file appears.
  void FollowWith(TextLineReader& reader, const std::string& name,
                  const std::optional<std::string>& folder) {
    // Set before the first line is read: while a new day's file has none yet, the line's clock
    // of the day before still runs.
    reader.set_wait_hook([this] {
      if (live_) live_->Wait(clock_.ReadSteadyMicroseconds());
      writer_->Flush();
    });
    // Woken while nothing comes when the line's clock has something to decide.
    reader.set_wake_time([this]() -> std::optional<WaitClock::time_point> {
      if (!live_) return std::nullopt;
      const std::int64_t now = clock_.ReadSteadyMicroseconds();
      const std::optional<std::int64_t> wake = live_->NextWake(now);
      if (!wake) return std::nullopt;
      return WaitClock::now() + std::chrono::microseconds(std::max<std::int64_t>(*wake - now, 0));
    });
    if (folder) {
      reader.set_superseded(*folder, [folders = folders_, folder = *folder, name] {
        return NextDayFile(*folders, folder, name).has_value();
      });
    }
  }

  // A log file or a recording, followed when asked; a followed day file of `folder` until the
  // next day's file appears.
  void AnalyseText(const std::string& name, const std::optional<std::string>& folder) {
    readers_.push_back(files_.Open(name, options_.follow));
    TextLineReader& reader = *readers_.back();
    progress_.Reading(&reader);
    if (options_.follow) FollowWith(reader, name, folder);
    // A followed file that was cut is analysed again from its start, as a new input.
    for (bool again = true; again;) {
      if (!AnalyseOpened(reader, name)) {
        stopped_ = true;  // stopped before its first line: nothing of it to analyse
        return;
      }
      again = reader.StartedOver();
      if (again) {
        Finish();
        Warn(ShownText(name) + ": truncated; reading it again from its start");
      }
    }
    stopped_ = reader.Stopped();
    progress_.Reading(nullptr);
  }

  // The text of `reader` as an input, going on with the one before when it continues its
  // timeline; false when the reader stopped before its first line.
  bool AnalyseOpened(TextLineReader& reader, const std::string& name) {
    std::unique_ptr<ChangeInput> opened;
    try {
      opened = OpenChangeInput(reader, name, options_.system, !options_.follow);
    } catch (const AnalysisError&) {
      if (!reader.Stopped()) throw;
      return false;
    }
    inputs_.push_back(std::move(opened));
    ChangeInput& input = *inputs_.back();
    const std::optional<Change> change = input.Next();
    const bool goes_on =
        analysis_ && change && inputs_.size() > 1 &&
        GoesOn(inputs_[inputs_.size() - 2]->info(), input.info(), last_time_, change->time);
    // What the line's clock decides before the next file's first change belongs to the file
    // before (as when it was followed, and the clock ran on while it waited).
    if (goes_on) analysis_->AdvanceClock(change->time - 1);
    Begin(input, goes_on);
    Feed(input, change);
    return true;
  }

  // The summary, the diagram, the output committed, the warnings; the exit status.
  int Complete() {
    Finish();
    writer_->OnSummary(total_);
    writer_->Flush();
    if (diagram_) {
      progress_.Say("drawing " + ShownText(options_.diagram));
      if (const auto refused = DrawDiagram(options_, pictures_, *diagram_, outputs_)) {
        return Refuse(*refused);
      }
    }
    progress_.Erase();
    out_->Commit();
    if (const auto warning = writer_->CompletionWarning()) warnings_.push_back(*warning);
    for (const std::string& warning : warnings_) Warn(warning);
    // A call still open at the end of an input is no fault (a day file of a busy trunk nearly
    // always ends in one) unless asked for.
    const int found =
        total_.FindingCount() -
        (options_.count_open ? 0 : total_.findings[static_cast<int>(FindingKind::kOpenCall)]);
    return options_.strict && found > 0 ? kExitFindings : kExitComplete;
  }

  const AnalyzeOptions& options_;
  const OutputFormatRow& format_;
  LineInput& files_;
  OutputOpener& outputs_;
  StandardOutput& errors_;
  PreciseClock& clock_;
  LogicLibrary& logic_;
  FollowedFiles* folders_;
  StatusDisplay* progress_display_;
  ProgressLine progress_;

  Limits limits_;
  PictureSettings pictures_;
  std::unique_ptr<OutputStream> out_;
  std::unique_ptr<OutputWriter> writer_;
  std::unique_ptr<SelectingSink> selected_;
  Sink* shown_ = nullptr;  // the writer, or the selection in front of it
  std::unique_ptr<DiagramSink> diagram_;
  FanOut sinks_;  // what the analysis hands on: shown_, and the diagram's sink

  std::vector<std::pair<std::string, std::string>> span_names_;  // setting, name
  std::vector<std::string> texts_;
  std::vector<std::unique_ptr<SpanInputs>> spans_;
  // The inputs stay open to the end: the outputs name an input's times by its info.
  std::vector<std::unique_ptr<TextLineReader>> readers_;
  std::vector<std::unique_ptr<ChangeInput>> inputs_;
  std::unique_ptr<CallAnalysis> analysis_;
  std::unique_ptr<LiveAnalysis> live_;
  std::int64_t last_time_ = 0;
  Summary total_;
  int next_call_ = 1;
  // Said once the run is complete: a refusal is its only line.
  std::vector<std::string> warnings_;
  // Following, a stop ends the run: no later input is read.
  bool stopped_ = false;
  std::vector<std::string> awaited_;
};

}  // namespace

int AnalyzeRun(const AnalyzeOptions& options, LineInput& files, OutputOpener& outputs,
               StandardOutput& errors, PreciseClock& clock, LogicLibrary& logic,
               FollowedFiles* folders, StatusDisplay* progress_display) {
  return AnalysisRun(options, files, outputs, errors, clock, logic, folders, progress_display)
      .Run();
}

}  // namespace veltrano::analysis
