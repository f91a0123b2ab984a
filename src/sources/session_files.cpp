// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/session_files.h"

#include <algorithm>

#include "text/quoted_text.h"

namespace veltrano {
namespace {

// Samples handed to the library at a time.
constexpr std::size_t kSampleBlock = std::size_t{4} << 20;

// Collects the changes of a session file into a trace owned by the caller, which must outlive it.
// Begin must come before Samples, as it creates the reader and stores the rate.
class TraceOfSamples : public LogicSink {
 public:
  explicit TraceOfSamples(SessionFileTrace& trace) : trace_(trace) {}
  void Begin(const LogicLayout& layout, const std::optional<ChannelMapping>& mapping) {
    trace_.layout = layout;
    // With no mapping given, the channels are chosen from the file's own layout.
    reader_.emplace(mapping.value_or(SessionFileMapping(layout)), layout);
  }
  void Samples(std::span<const std::uint8_t> data, unsigned unitsize) override {
    const std::uint64_t rate = trace_.layout.samplerate;
    // The reader reports an index and a status for each change it finds, and the index over the
    // rate becomes the event's time.
    reader_->Scan(data, unitsize, [&](std::uint64_t index, std::uint8_t status) {
      trace_.events.push_back(ObservationOfStatus(SampleMicroseconds(index, rate), status));
    });
  }
  // A file that ends before its layout was seen has no reader, and so counts zero samples.
  void End() override { trace_.samples = reader_ ? reader_->samples_seen() : 0; }

 private:
  SessionFileTrace& trace_;
  std::optional<SampleReader> reader_;
};

}  // namespace

bool IsSessionFilePath(std::string_view path) { return path.ends_with(kSessionFileExtension); }

SessionFileTrace LoadSessionFile(LogicLibrary& library, const std::string& path,
                                 const std::optional<ChannelMapping>& mapping) {
  SessionFileTrace trace;
  TraceOfSamples sink(trace);
  const std::string name = "session file " + ShownText(path);
  try {
    // The layout callback runs Begin, where the mapping is resolved; a LogicError from there is
    // caught below as well.
    library.ReadSessionFile(
        path, [&](const LogicLayout& layout) { sink.Begin(layout, mapping); }, sink);
  } catch (const LogicError& error) {
    throw TraceError(name + ": " + error.what());
  }
  if (trace.events.empty()) throw TraceError(name + ": holds no sample");
  return trace;
}

// Forward A and backward B high, for example, give 1 | 8 = 9.
std::uint8_t LineSampleOf(std::uint8_t status) {
  const LineLevels levels = LevelsOfStatusByte(status);
  return static_cast<std::uint8_t>((levels.forward_a ? 1 : 0) | (levels.forward_b ? 2 : 0) |
                                   (levels.backward_a ? 4 : 0) | (levels.backward_b ? 8 : 0));
}

SessionFileSamples::SessionFileSamples(SessionFileWriter& out, std::uint64_t samplerate)
    : out_(out), samplerate_(samplerate) {
  block_.reserve(kSampleBlock);
}

// The block is handed on as soon as it is full, so room is at least 1 on each pass and the loop
// always advances. An index already reached writes nothing.
void SessionFileSamples::FillTo(std::uint64_t index) {
  while (written_ < index) {
    const std::size_t room = kSampleBlock - block_.size();
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(room, index - written_));
    block_.insert(block_.end(), take, current_);
    written_ += take;
    if (block_.size() == kSampleBlock) {
      out_.Write(block_);
      block_.clear();
    }
  }
}

// At 20000 samples a second a sample lasts 50 us. After a first change at 1000, one at 1100 gets
// index 2, so samples 0 and 1 take the old state; one at 1110 also falls on index 2 and is merged.
void SessionFileSamples::Change(std::int64_t time, std::uint8_t status) {
  const std::uint8_t sample = LineSampleOf(status);
  if (!started_) {
    started_ = true;
    first_ = time;
    current_ = sample;
    return;
  }
  const std::uint64_t index = SampleIndexOf(time - first_, samplerate_);
  if (index <= current_index_) {
    // Within the sample of the change before: this state replaces that one there.
    ++merged_;
    current_ = sample;
    return;
  }
  // The old state must be written up to the change before current_ is replaced.
  FillTo(index);
  current_index_ = index;
  current_ = sample;
}

void SessionFileSamples::Finish(std::int64_t end) {
  // The maximum keeps the last change's sample even if end lies before it. With first_ 1000, end
  // 1100 and 20000 samples a second, last is 20002.
  const std::uint64_t last =
      std::max(SampleIndexOf(end + kSessionFileTailUs - first_, samplerate_), current_index_);
  // FillTo stops before its index, so one more is needed to include last.
  FillTo(last + 1);
  if (!block_.empty()) out_.Write(block_);
  block_.clear();
  out_.Finish();
}

}  // namespace veltrano
