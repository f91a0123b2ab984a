// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano --help and veltrano --version through the real program: the monitor takes no
// options, but these two words are answered on standard output with exit status 0 before
// anything of the machine is opened (a port that cannot be opened refused them with exit 2
// before), the terminal untouched. Any other argument is ignored, as it always was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"
#include "version.h"

namespace veltrano::e2e {
namespace {

// A port the machine refuses: a run that opens it ends at once with exit 2 and one line.
constexpr const char* kRefusedPort = "bogus";

class MonitorUsageTest : public RunTest {
 protected:
  // Runs the monitor with these arguments on the refused port; its exit status.
  int Run(std::vector<std::string> arguments) {
    RunOptions options = OptionsFor(drive_, kRefusedPort);
    options.arguments = std::move(arguments);
    options.stdout_file = drive_.base() / "stdout.txt";
    options.stderr_file = drive_.base() / "stderr.txt";
    program_ = std::make_unique<Program>(options);
    return program().WaitExit();
  }
  std::string Out() const { return ReadBytes(drive_.base() / "stdout.txt").value_or(""); }
  std::string Errors() const { return ReadBytes(drive_.base() / "stderr.txt").value_or(""); }
};

struct WordCase {
  const char* name;
  std::vector<std::string> arguments;
  bool help;  // the usage; else the version
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class MonitorWordTest : public MonitorUsageTest, public testing::WithParamInterface<WordCase> {};

TEST_P(MonitorWordTest, IsAnsweredWithoutOpeningThePort) {
  const WordCase& c = GetParam();
  ASSERT_EQ(Run(c.arguments), 0) << Errors();
  const std::string out = Out();
  if (c.help) {
    EXPECT_TRUE(out.starts_with("Usage: veltrano\n")) << out;
    // Every variable the machine reads, and the manual.
    for (const char* variable : {"VELTRANO_DRIVE_C", "VELTRANO_PORT", "VELTRANO_RECORD"}) {
      EXPECT_NE(out.find(std::string("\n  ") + variable + " "), std::string::npos) << variable;
    }
    EXPECT_NE(out.find("veltrano(1)"), std::string::npos) << out;
  } else {
    EXPECT_EQ(out, "veltrano " + std::string(kVersion) + "\n");
  }
  EXPECT_EQ(Errors(), "");
  for (int row = 1; row <= kRows; ++row) EXPECT_EQ(program().Row(row), "") << "row " << row;
  EXPECT_EQ(drive_.DriveContents(), std::vector<std::string>{"DECODE"});
}

INSTANTIATE_TEST_SUITE_P(
    Words, MonitorWordTest,
    testing::Values(WordCase{"Help", {"--help"}, true}, WordCase{"Version", {"--version"}, false},
                    WordCase{"AfterAnotherArgument", {"run1", "--version"}, false},
                    WordCase{"FirstOfTheTwo", {"--help", "--version"}, true}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Other arguments, near misses of the two words among them, change nothing: the start goes on
// as without them, here to the refusal of the port.
TEST_F(MonitorUsageTest, AnyOtherArgumentIsIgnored) {
  ASSERT_EQ(Run({}), 2);
  const std::string refusal = Errors();
  ASSERT_NE(refusal.find(kRefusedPort), std::string::npos) << refusal;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, {"--helpme", "-V"}, {"help", "version"}}) {
    SCOPED_TRACE(arguments.front());
    EXPECT_EQ(Run(arguments), 2);
    EXPECT_EQ(Errors(), refusal);
    EXPECT_EQ(Out(), "");
  }
}

}  // namespace
}  // namespace veltrano::e2e
