// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/fan_out.h"

#include <gtest/gtest.h>

#include "sinks/sink_fixture.h"

namespace veltrano::analysis {
namespace {

// Writes down what it is handed, into a log shared by the sinks.
class Recorder : public Sink {
 public:
  Recorder(std::string name, std::vector<std::string>& log,
           std::optional<std::string> warning = std::nullopt)
      : name_(std::move(name)), log_(log), warning_(std::move(warning)) {}
  void BeginInput(const InputInfo& info) override { log_.push_back(name_ + " begin " + info.name); }
  void OnChange(const InterpretedChange&) override { log_.push_back(name_ + " change"); }
  void OnFinding(const Finding&) override { log_.push_back(name_ + " finding"); }
  void OnCall(const Call& call) override {
    log_.push_back(name_ + " call " + std::to_string(call.number));
  }
  void OnSummary(const Summary&) override { log_.push_back(name_ + " summary"); }
  void Flush() override { log_.push_back(name_ + " flush"); }
  std::optional<std::string> CompletionWarning() const override { return warning_; }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  std::optional<std::string> warning_;
};

// Each part goes to every sink, in the order they were added, before the next part; a part a
// sink leaves alone (the line event here) is no fault.
TEST(FanOut, EachPartGoesToEverySinkInOrder) {
  std::vector<std::string> log;
  Recorder first("first", log);
  Recorder second("second", log, "merged");
  Recorder third("third", log, "later");
  FanOut sinks{&first, &second};
  sinks.Add(third);
  const InputInfo info = testing::DatedRecording("line.trace");
  const Change change = testing::ChangeAt(0, 2, 0);
  Call call;
  call.number = 3;
  sinks.BeginInput(info);
  sinks.OnChange({change, Phase::kIdle, std::nullopt, false, {}});
  sinks.OnLineEvent({LineEventKind::kBlocking, 0});
  sinks.OnCall(call);
  sinks.Flush();
  sinks.OnSummary(Summary{});
  EXPECT_EQ(log, (std::vector<std::string>{
                     "first begin line.trace", "second begin line.trace", "third begin line.trace",
                     "first change", "second change", "third change", "first call 3",
                     "second call 3", "third call 3", "first flush", "second flush", "third flush",
                     "first summary", "second summary", "third summary"}));
  EXPECT_EQ(sinks.CompletionWarning(), "merged");
}

}  // namespace
}  // namespace veltrano::analysis
