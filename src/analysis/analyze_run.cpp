/*
 * Reads each input change by change into a CallAnalysis of its own, all of them reporting to one
 * writer. The summaries add up to one total, written after the last input. An error of the three
 * kinds caught here ends the run with one message and kExitBadInput.
 */
#include "analysis/analyze_run.h"

#include <memory>

#include "analysis/call_analysis.h"
#include "analysis/inputs.h"
#include "analysis/limits.h"

namespace veltrano::analysis {

int AnalyzeRun(const AnalyzeOptions& options, LineInput& files, OutputOpener& outputs,
               StandardOutput& errors) {
  auto refuse = [&errors](const std::string& message) {
    errors.Write(std::string(kAnalyzeProgramName) + ": " + message + "\n");
    return kExitBadInput;
  };
  try {
    Limits limits;
    for (const std::string& setting : options.limits) limits.Apply(setting);
    const std::unique_ptr<OutputStream> out = outputs.Open(options.output);
    if (options.show_limits) {
      out->Write(LimitsText(limits));
      out->Commit();
      return kExitComplete;
    }

    const std::unique_ptr<OutputWriter> writer = MakeWriter(options.format, *out, out->colour());
    Summary total;
    int next_call = 1;
    for (const std::string& name : options.inputs) {
      const std::unique_ptr<LineReader> reader = files.Open(name, options.follow);
      const std::unique_ptr<ChangeInput> input = OpenChangeInput(*reader, name, options.system);
      writer->BeginInput(input->info());
      CallAnalysis analysis(input->info().system, limits, *writer, next_call);
      if (options.follow) {
        // The hook borrows this pass's analysis, which is destroyed before the reader, so it may
        // run only while this input is being read.
        reader->set_wait_hook([&analysis, &writer] {
          analysis.Settle();
          writer->Flush();
        });
      }
      while (const std::optional<Change> change = input->Next()) {
        analysis.Feed(*change);
      }
      total.Add(analysis.Finish());
      // Call numbers run on across inputs: if the last call here is 7, the next input starts at 8.
      next_call = analysis.last_call() + 1;
    }
    writer->OnSummary(total);
    writer->Flush();
    // Not reached when anything above throws, so a failed run leaves its output uncommitted.
    out->Commit();
    return options.strict && total.FindingCount() > 0 ? kExitFindings : kExitComplete;
  } catch (const AnalysisError& error) {
    return refuse(error.what());
  } catch (const LineInputError& error) {
    return refuse(error.what());
  } catch (const OutputError& error) {
    return refuse(error.what());
  }
}

}  // namespace veltrano::analysis
