// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the whole analysis run in memory. The bytes choose the options (format, system,
// --limit, --diagram with --size, --from and --to, --timescale, --call) and give the input, a log
// file or a recording. Whatever they are, the run ends with a status of its own; a refusal says
// exactly one line and commits nothing; a complete run commits, every JSON line parses, every
// CSV row is as wide as the header, and a dump holds its four wires and nothing declared after.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "apps/analyze/analyze_run.h"
#include "doubles/fake_precise_clock.h"
#include "doubles/memory_line_input.h"
#include "doubles/memory_output.h"
#include "formats/log_record.h"
#include "systems/signalling_systems.h"

namespace {

using veltrano::analysis::OutputFormat;

// Aborts, naming the line of the check that failed.
void Check(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "analyze_run_fuzz: check at line %d failed\n", line);
  std::abort();
}

// The fields of one CSV row: commas outside double quotes ("" inside them is a quote).
std::size_t CsvFields(std::string_view row) {
  std::size_t fields = 1;
  bool quoted = false;
  for (char c : row) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) ++fields;
  }
  Check(!quoted);
  return fields;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    Check(end != std::string_view::npos);  // every line of an output ends
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Every format that writes through the output; sr is written by libsigrok to a named file.
const OutputFormat kFormats[] = {OutputFormat::kReport, OutputFormat::kCsv, OutputFormat::kCallsCsv,
                                 OutputFormat::kJsonl, OutputFormat::kVcd};
const char* const kDiagrams[] = {"", "calls.svg", "calls.png", "calls.pdf", "calls.txt"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider bytes(data, size);
  veltrano::analysis::AnalyzeOptions options;
  options.format = bytes.PickValueInArray(kFormats);
  const int system = bytes.ConsumeIntegralInRange(0, 3);  // as --system allows; 0: none
  if (system != 0) options.system = system;
  const int limits = bytes.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < limits; ++i) options.limits.push_back(bytes.ConsumeRandomLengthString(24));
  options.diagram = bytes.PickValueInArray(kDiagrams);
  if (bytes.ConsumeBool()) options.size = bytes.ConsumeRandomLengthString(12);
  if (bytes.ConsumeBool()) options.from = bytes.ConsumeRandomLengthString(28);
  if (bytes.ConsumeBool()) options.to = bytes.ConsumeRandomLengthString(28);
  if (bytes.ConsumeBool()) options.timescale = bytes.ConsumeRandomLengthString(6);
  if (bytes.ConsumeBool()) options.call = bytes.ConsumeIntegralInRange(1, 5);
  // A log file's headings in front, or the bytes alone (a recording).
  std::string text;
  if (bytes.ConsumeBool()) {
    const int title = bytes.ConsumeIntegralInRange(1, 3);
    text = std::string(veltrano::kHeading1) + "\r\n" + std::string(veltrano::kHeading2) + "\r\n" +
           std::string(veltrano::kHeading3) + std::string(veltrano::Title(title)) + "\r\n\r\n";
  }
  text += bytes.ConsumeRemainingBytesAsString();
  options.inputs = {"in\x1b$end.rec"};

  veltrano::MemoryLineInput files;
  files.Add(options.inputs.front(), text);
  veltrano::MemoryOutputOpener outputs;
  veltrano::MemoryOutput errors;
  veltrano::FakePreciseClock clock(veltrano::LocalTime{std::chrono::year{2026} / 1 / 1, 0});
  int status = 0;
  try {
    status = veltrano::analysis::AnalyzeRun(options, files, outputs, errors, clock);
  } catch (...) {
    std::abort();  // nothing but a status comes out of a run
  }
  Check(status == veltrano::analysis::kExitComplete ||
        status == veltrano::analysis::kExitFindings || status == veltrano::analysis::kExitBadInput);
  const std::string& said = errors.bytes();
  if (status == veltrano::analysis::kExitBadInput) {
    Check(!outputs.committed);
    Check(said.starts_with("veltrano-analyze: ") && said.back() == '\n' &&
          said.find('\n') == said.size() - 1);
    return 0;
  }
  Check(outputs.committed);
  if (!options.diagram.empty()) return 0;  // the bytes are the picture's, the last one opened
  const std::vector<std::string_view> lines = Lines(outputs.bytes);
  switch (options.format) {
    case OutputFormat::kJsonl:
      for (std::string_view line : lines) {
        Check(nlohmann::json::accept(line));
      }
      break;
    case OutputFormat::kCsv:
    case OutputFormat::kCallsCsv:  // a row per call, as many fields as its header
      Check(!lines.empty());
      for (std::string_view line : lines) Check(CsvFields(line) == CsvFields(lines.front()));
      break;
    case OutputFormat::kVcd: {
      std::size_t vars = 0;
      for (std::string_view line : lines) vars += line.starts_with("$var ");
      Check(vars == 0 || vars == 4);
      break;
    }
    case OutputFormat::kReport:
    case OutputFormat::kSr:  // not among kFormats
      break;
  }
  return 0;
}
