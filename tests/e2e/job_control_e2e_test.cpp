// SPDX-License-Identifier: GPL-3.0-or-later
// Job control: the monitor run as a shell's job, stopped (SIGTSTP, as a shell's Ctrl-Z or
// kill -TSTP) and continued (SIGCONT, as fg). While it is stopped the terminal is the shell's,
// as after an ending; continued, the monitor takes it again and draws its screen anew, and the
// reply being typed or the capture goes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

const char kTrace[] = "10:00:00.00 20\n";
// What a shell writes when its job stops, and then as its prompt.
const char kShellText[] = "\r\n[1]+  Stopped                 veltrano\r\n$ fg\r\n";

class JobControlTest : public RunTest {
 protected:
  void StartAsJob() {
    Start(kTrace, [](RunOptions& options) { options.as_job = true; });
  }
  // Stops the monitor and checks that the terminal is the shell's again; the shell then writes
  // on it and continues the monitor.
  void StopAndContinue() {
    program().Signal(SIGTSTP);
    ASSERT_TRUE(program().WaitStopped(true)) << "the monitor did not stop";
    EXPECT_TRUE(SameModes(program().termios_before(), program().TermiosNow()))
        << "stopped with the modes " << DescribeModes(program().TermiosNow());
    // What the monitor wrote before it stopped may still be on its way through the terminal.
    EXPECT_TRUE(program().WaitFor([&] {
      return program().props().cursor_shape == program().props_before().cursor_shape;
    })) << "stopped with the cursor shape " << program().props().cursor_shape;
    // A line feed on row 24 reaches row 25 only when the scrolling region is the whole screen.
    program().WriteFromAnotherProgram("\x1b[24;1H\n");
    EXPECT_EQ(program().Cursor().row, 25) << "the scrolling region was not put back";
    program().WriteFromAnotherProgram(kShellText);
    program().SetLineMode();
    program().Signal(SIGCONT);
    ASSERT_TRUE(program().WaitStopped(false)) << "the monitor did not go on";
    ASSERT_TRUE(program().WaitForRawMode());
    ASSERT_TRUE(program().WaitFor([&] { return !ShowsShellText(); })) << program().Screen();
  }
  bool ShowsShellText() const {
    for (int row = 1; row <= kRows; ++row) {
      if (program_->Row(row).find("Stopped") != std::string::npos) return true;
    }
    return false;
  }
};

// Stopped in the middle of the file-name reply: continued, the screen is as before with the
// cursor behind "ru", and the keys typed then go on with that reply.
TEST_F(JobControlTest, ReplyGoesOnWhereItWasAfterAStop) {
  StartAsJob();
  program().Type("ru");
  const std::string question = std::string(text::kFileNameQuestion) + "? ";
  ASSERT_TRUE(program().WaitForRow(1, question + "ru"));
  const Position cursor = program().Cursor();
  StopAndContinue();
  EXPECT_EQ(program().Row(1), question + "ru");
  for (int row = 2; row <= kRows; ++row) EXPECT_EQ(program().Row(row), "") << "row " << row;
  EXPECT_EQ(program().Cursor(), cursor);
  EXPECT_EQ(program().props().cursor_shape, 2) << "the underline cursor of overwrite mode";
  program().Type("n1\r1\r");
  const std::string record = "10:00:00    0.00000" + std::string(text::kSys1Code2);
  ASSERT_TRUE(program().WaitForRow(12, record)) << program().Screen();
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  ExpectRows(1, DialogueRows("run1", "1"));
  EXPECT_EQ(program().Row(13), text::kClosingLine);
  std::vector<std::string> lines = text::Headings(1);
  lines.push_back(record);
  EXPECT_EQ(Log(), LogBytes(lines));
}

// Stopped while capturing: continued, the records are back on the screen and a single key (no
// Enter) stops the capture.
TEST_F(JobControlTest, CaptureGoesOnPollingAfterAStop) {
  StartAsJob();
  program().Type("run1\r1\r");
  const std::string record = "10:00:00    0.00000" + std::string(text::kSys1Code2);
  ASSERT_TRUE(program().WaitForRow(12, record));
  StopAndContinue();
  ExpectRows(1, DialogueRows("run1", "1"));
  ExpectRows(8, text::Headings(1));
  EXPECT_EQ(program().Row(12), record);
  EXPECT_EQ(program().Cursor(), (Position{13, 1}));
  program().Type("x");
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Row(13), text::kClosingLine);
  EXPECT_TRUE(SameModes(program().termios_before(), program().TermiosNow()));
  std::vector<std::string> lines = text::Headings(1);
  lines.push_back(record);
  EXPECT_EQ(Log(), LogBytes(lines));
}

}  // namespace
}  // namespace veltrano::e2e
