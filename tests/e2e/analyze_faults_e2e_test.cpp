// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-analyze under faults, through the real program: inputs without end or without line
// ends, a FIFO nobody writes, an output that is an input, a signal in the middle of a run, a
// followed file cut and written anew, a closed standard output. Each ends in one line and its
// exit status, with nothing half-written and nothing destroyed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

const std::string kRecording =
    "# veltrano recording\n# port demo\n# date 2026-12-23\n"
    "10:00:00.000000 A0\n10:00:00.150000 20\n10:00:01.000000 A0\n";

class AnalyzeFaultsTest : public testing::Test {
 protected:
  std::filesystem::path At(std::string_view name) const { return drive_.base() / name; }
  RunOptions Analyzer(std::vector<std::string> arguments) const {
    RunOptions options = OptionsFor(drive_, "");
    options.environment.erase("VELTRANO_PORT");
    options.binary = VELTRANO_ANALYZE_BINARY;
    options.arguments = std::move(arguments);
    options.stderr_file = At("stderr.txt");
    options.stdout_file = At("stdout.txt");
    return options;
  }
  Program& Run(const RunOptions& options) {
    program_ = std::make_unique<Program>(options);
    return *program_;
  }
  std::string Errors() const { return ReadBytes(At("stderr.txt")).value_or(""); }
  // The one line the program said on standard error.
  std::string OneLine() const {
    const std::string text = Errors();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_TRUE(text.starts_with("veltrano-analyze: ")) << text;
    return text;
  }
  // The names in the scratch folder, the program's own standard output and error left out.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(drive_.base())) {
      const std::string name = entry.path().filename().string();
      if (name != "stderr.txt" && name != "stdout.txt" && name != "c" && name != "cwd") {
        names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Whether the program holds a file of the scratch folder open, apart from its standard output
  // and error.
  bool OutputOpen() const {
    std::error_code error;
    const auto fds = std::filesystem::path("/proc") / std::to_string(program_->pid()) / "fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
      const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
      if (target.starts_with(drive_.base().string()) && !target.ends_with("stdout.txt") &&
          !target.ends_with("stderr.txt")) {
        return true;
      }
    }
    return false;
  }

  TempDrive drive_;
  std::unique_ptr<Program> program_;
};

// Inputs that would never end or hold no line ends are refused at once, in one line: a device,
// a line beyond the limit (100 MB of it took seconds and its memory before), a FIFO that nobody
// writes (the open waited for ever).
TEST_F(AnalyzeFaultsTest, UnboundedInputsAreRefusedAtOnce) {
  WriteBytes(At("long.trace"), std::string(200'000, '1'));
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  struct Case {
    std::string input;
    std::string said;
  };
  const Case cases[] = {{"/dev/zero", "/dev/zero: a device"},
                        {At("long.trace").string(), "line 1: longer than 65536 bytes"},
                        {At("fifo").string(), "fifo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Run(Analyzer({"--system", "1", c.input})).WaitExit(), 2);
    EXPECT_NE(OneLine().find(c.said), std::string::npos) << Errors();
  }
}

// An output that is an input (under another spelling, or a hard link), or both outputs one file:
// refused in one line, exit 2, the input as it was.
TEST_F(AnalyzeFaultsTest, AnOutputThatIsAnInputOrTheOtherOutputIsRefused) {
  WriteBytes(At("c.trace"), kRecording);
  std::filesystem::create_hard_link(At("c.trace"), At("link.trace"));
  const std::string input = At("c.trace").string();
  const std::string dotted = (drive_.base() / "." / "c.trace").string();
  const std::vector<std::vector<std::string>> cases = {
      {"-o", input, input},
      {"-o", dotted, input},
      {"-o", At("link.trace").string(), input},
      {"--diagram", At("c.svg").string(), "-o", At("c.svg").string(), input},
      {"--diagram", dotted + ".svg", "-o", input + ".svg", input},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::vector<std::string> all = {"--system", "1"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    SCOPED_TRACE(arguments[1]);
    EXPECT_EQ(Run(Analyzer(all)).WaitExit(), 2);
    EXPECT_NE(OneLine().find("name "), std::string::npos);
    EXPECT_EQ(ReadBytes(At("c.trace")), kRecording);
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"c.trace", "link.trace"}));
}

// "-o -" is standard output, as for every program that takes -o: the output goes there as it
// does without -o, following too, and no file named "-" appears (one did, in the working
// directory).
TEST_F(AnalyzeFaultsTest, DashAsTheOutputIsStandardOutput) {
  WriteBytes(At("c.trace"), kRecording);
  const std::string input = At("c.trace").string();
  auto stdout_text = [&] { return ReadBytes(At("stdout.txt")).value_or(""); };
  ASSERT_EQ(Run(Analyzer({"--system", "1", "--format", "jsonl", input})).WaitExit(), 0);
  const std::string expected = stdout_text();
  ASSERT_NE(expected.find("\"summary\""), std::string::npos) << expected;
  const std::vector<std::vector<std::string>> outputs = {
      {"-o", "-"}, {"--output", "-"}, {"--output=-"}};
  for (const std::vector<std::string>& output : outputs) {
    SCOPED_TRACE(output.front());
    std::vector<std::string> arguments = {"--system", "1", "--format", "jsonl"};
    arguments.insert(arguments.end(), output.begin(), output.end());
    arguments.push_back(input);
    EXPECT_EQ(Run(Analyzer(arguments)).WaitExit(), 0) << Errors();
    EXPECT_EQ(stdout_text(), expected);
  }
  Run(Analyzer({"--system", "1", "--format", "jsonl", "--follow", "-o", "-", input}));
  ASSERT_TRUE(program_->WaitFor([&] {
    return stdout_text().find("2026-12-23T10:00:01") != std::string::npos;
  })) << Errors();
  program_->Signal(SIGINT);
  EXPECT_EQ(program_->WaitExit(), 0);
  // A session file is a file that libsigrok writes: standard output cannot be one.
  EXPECT_EQ(Run(Analyzer({"--system", "1", "--format", "sr", "-o", "-", input})).WaitExit(), 2);
  EXPECT_NE(OneLine().find("give it with -o FILE.sr"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(drive_.work_dir()));
  EXPECT_EQ(Entries(), std::vector<std::string>{"c.trace"});
}

// A signal that ends the run in the middle, while it waits for more of its standard input:
// nothing of the outputs is left, no temporary file either.
TEST_F(AnalyzeFaultsTest, ASignalLeavesNoHalfWrittenOutput) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    RunOptions options =
        Analyzer({"--system", "1", "--format", "jsonl", "-o", At("out.jsonl").string(), "--diagram",
                  At("out.svg").string(), "-"});
    options.stdin_pipe = true;
    Run(options);
    program_->Type(kRecording);
    // Until the output is open: a descriptor of the program leads into the folder of -o.
    ASSERT_TRUE(program_->WaitFor([&] { return OutputOpen(); }));
    program_->Signal(signal_number);
    EXPECT_NE(program_->WaitExit(), 0);
    EXPECT_EQ(Entries(), std::vector<std::string>{});
  }
}

// An output beyond the file size limit (ulimit -f): one line, exit 2, no file, no temporary
// (SIGXFSZ killed the program before, leaving the temporary file behind without a word).
TEST_F(AnalyzeFaultsTest, AnOutputBeyondTheFileSizeLimitIsRefusedWithNothingLeft) {
  std::string recording = "# date 2026-12-23\n";
  for (int i = 0; i < 200; ++i) {
    recording += Clock(36000 + i) + (i % 2 ? ".000000 A0\n" : ".500000 20\n");
  }
  WriteBytes(At("big.trace"), recording);
  RunOptions options = Analyzer({"--system", "1", "--format", "jsonl", "-o",
                                 At("out.jsonl").string(), At("big.trace").string()});
  options.stderr_file.reset();  // a file there would be held to the limit too
  options.wrapper = {"/bin/sh", "-c", "ulimit -f 4 && exec \"$@\"", "sh"};
  EXPECT_EQ(Run(options).WaitExit(), 2);
  EXPECT_TRUE(program_->WaitFor([&] {  // the line, wrapped at the screen's edge
    return (program_->RowUntrimmed(1) + program_->Row(2)).find("File too large") !=
           std::string::npos;
  })) << program_->Screen();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"big.trace"}));
}

// A followed recording cut and written anew in place (`>`): said in one line, and its new
// events analysed from its start with their own date (before, they were ignored until the file
// outgrew the old size, then dated with the old date).
TEST_F(AnalyzeFaultsTest, AFollowedFileThatIsCutIsReadAgainFromItsStart) {
  WriteBytes(At("f.trace"), kRecording);
  Run(Analyzer({"--system", "1", "--format", "jsonl", "--follow", At("f.trace").string()}));
  auto output_holds = [&](std::string_view text) {
    return program_->WaitFor(
        [&] { return ReadBytes(At("stdout.txt")).value_or("").find(text) != std::string::npos; });
  };
  ASSERT_TRUE(output_holds("2026-12-23T10:00:01"));
  WriteBytes(At("f.trace"), "# date 2026-12-24\n09:00:00.000000 20\n");
  ASSERT_TRUE(output_holds("2026-12-24T09:00:00"));
  program_->Signal(SIGINT);
  EXPECT_EQ(program_->WaitExit(), 0);
  EXPECT_NE(OneLine().find("f.trace: truncated"), std::string::npos);
}

// Standard output closed (`>&-`): the report cannot arrive, which is an error, not a success.
TEST_F(AnalyzeFaultsTest, AClosedStandardOutputIsAnError) {
  WriteBytes(At("c.trace"), kRecording);
  RunOptions options = Analyzer({"--system", "1", At("c.trace").string()});
  options.stdout_file.reset();
  options.wrapper = {"/bin/sh", "-c", "exec \"$@\" >&-", "sh"};
  EXPECT_EQ(Run(options).WaitExit(), 2);
  EXPECT_NE(OneLine().find("cannot write standard output"), std::string::npos);
}

}  // namespace
}  // namespace veltrano::e2e
