// SPDX-License-Identifier: GPL-3.0-or-later
// The failure report and the end of a run: the report's exact bytes for every error, where it
// lands on the display and on a redirected standard output, the key prompt that only an operator
// at the terminal gets, and the LogFile that the ending closes.
#include "apps/monitor/failure/run_ending.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/monitor/console/screen_writer.h"
#include "doubles/fake_status_port.h"
#include "doubles/memory_file_system.h"
#include "doubles/memory_output.h"
#include "doubles/scripted_keyboard.h"
#include "doubles/test_machine.h"
#include "apps/monitor/logfile/log_file.h"
#include "platform/terminal/cell_memory_display.h"

namespace veltrano {

void PrintTo(const CursorPosition& position, std::ostream* out) {
  *out << "row " << position.row << ", column " << position.column;
}

namespace {

constexpr std::string_view kPrompt = "Hit any key to return to system";

// A keyboard that notes the order of its calls. A key can be queued to arrive once the waiting
// keys have been discarded: the key the operator presses after the pause.
class RecordingKeyboard : public ScriptedKeyboard {
 public:
  using ScriptedKeyboard::ScriptedKeyboard;
  void DiscardWaitingKeys() override {
    calls.push_back("discard");
    ScriptedKeyboard::DiscardWaitingKeys();
    if (on_discard) on_discard();
    for (Keystroke key : after_discard) Type(key);
  }
  Keystroke ReadKey() override {
    calls.push_back("read");
    return ScriptedKeyboard::ReadKey();
  }
  std::vector<std::string> calls;
  std::vector<Keystroke> after_discard;
  std::function<void()> on_discard;
};

// One machine of test doubles, with standard input and output each the terminal or redirected.
struct Rig : BasicTestMachine<RecordingKeyboard> {
  explicit Rig(ConsoleFlags console_flags = {}, std::size_t disk_size = 1 << 20)
      : BasicTestMachine(console_flags, nullptr, disk_size) {
    keyboard.set_end_when_empty(false);
  }

  // The cursor of the screen and of the display at the same place.
  void PlaceCursor(CursorPosition position) {
    display.SetCursor(position);
    screen.PlaceCursor(position);
  }
};

constexpr ConsoleFlags kBothConsoles{true, true};
constexpr ConsoleFlags kOutputRedirected{true, false};

struct ReportCase {
  ErrorNumber error;
  std::string_view text;
  FailureLocation location;
  std::string_view address;
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.text; }

// Every error of the system with its text; the locations run through the address form (four
// upper-case hexadecimal digits, a colon, four more, leading zeros kept).
constexpr ReportCase kReportCases[] = {
    {ErrorNumber::kInputPastEndOfFile, "Input past end of file", {0x0D6A, 0x0110}, "0D6A:0110"},
    {ErrorNumber::kBadFileName, "Bad file name", {0x0000, 0x0000}, "0000:0000"},
    {ErrorNumber::kPathNotFound, "Path not found", {0x0D6A, 0x01A8}, "0D6A:01A8"},
    {ErrorNumber::kPathFileAccessError, "Path/File access error", {0xFFFF, 0xFFFF}, "FFFF:FFFF"},
    {ErrorNumber::kPermissionDenied, "Permission denied", {0xABCD, 0xEF01}, "ABCD:EF01"},
    {ErrorNumber::kTooManyFiles, "Too many files", {0x0001, 0x0010}, "0001:0010"},
    {ErrorNumber::kDiskFull, "Disk full", {0x0D6A, 0x0240}, "0D6A:0240"},
    {ErrorNumber::kDiskNotReady, "Disk not ready", {0x1000, 0x0100}, "1000:0100"},
    {ErrorNumber::kDiskMediaError, "Disk-media error", {0x00FA, 0x0B00}, "00FA:0B00"},
    {ErrorNumber::kDeviceUnavailable, "Device unavailable", {0x2345, 0x6789}, "2345:6789"},
    {ErrorNumber::kDeviceFault, "Device fault", {0xC0DE, 0x000F}, "C0DE:000F"},
    {ErrorNumber::kDeviceTimeout, "Device timeout", {0x0D6A, 0x0200}, "0D6A:0200"},
    {ErrorNumber::kOutOfPaper, "Out of paper", {0x9A0B, 0xC0D0}, "9A0B:C0D0"},
    {ErrorNumber::kDeviceIoError, "Device I/O error", {0x0D6A, 0x0280}, "0D6A:0280"},
};

std::string ReportRow(const ReportCase& c) {
  return std::string(c.text) + " in module VELTRANO at address " + std::string(c.address);
}

class ReportBytes : public ::testing::TestWithParam<ReportCase> {};

// Redirected standard output: the whole report is there, line ends included, and nothing of it
// reaches the display; no prompt and no wait follow.
TEST_P(ReportBytes, GoToRedirectedOutputAndNotTheDisplay) {
  const ReportCase& c = GetParam();
  Rig rig(kOutputRedirected);
  rig.keyboard.Type(CharacterKey('x'));

  EXPECT_THROW(rig.ending.FailureReport(c.error, c.location), RunEnded);

  EXPECT_EQ(rig.output.bytes(), "\r\n" + ReportRow(c) + "\r\n");
  for (int row = 1; row <= rig.display.Rows(); ++row) EXPECT_EQ(rig.display.RowText(row), "");
  EXPECT_TRUE(rig.keyboard.calls.empty());
  EXPECT_EQ(rig.keyboard.waiting(), 1u);
}

// On the terminal, with the cursor at the start of a row: an empty row, the report row, an empty
// row, the prompt, and after the key the cursor at the start of the next row, where the screen
// model has it too.
TEST_P(ReportBytes, FillOneRowOnTheDisplayBeforeThePrompt) {
  const ReportCase& c = GetParam();
  Rig rig(kBothConsoles);
  rig.display.PutCells(1, 1, "Press a key");
  rig.PlaceCursor({2, 1});
  rig.keyboard.after_discard = {CharacterKey(' ')};

  EXPECT_THROW(rig.ending.FailureReport(c.error, c.location), RunEnded);

  EXPECT_EQ(rig.display.RowText(1), "Press a key");
  EXPECT_EQ(rig.display.RowText(2), "");
  EXPECT_EQ(rig.display.RowText(3), ReportRow(c));
  EXPECT_EQ(rig.display.RowText(4), "");
  EXPECT_EQ(rig.display.RowText(5), kPrompt);
  EXPECT_EQ(rig.display.RowText(6), "");
  EXPECT_EQ(rig.display.Cursor(), (CursorPosition{6, 1}));
  EXPECT_EQ(rig.screen.Cursor(), rig.display.Cursor());
  EXPECT_EQ(rig.output.bytes(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryError, ReportBytes, ::testing::ValuesIn(kReportCases));

// The error texts stand on their own as well (the number is never shown).
TEST(ErrorText, GivesTheTextOfEveryNumber) {
  for (const ReportCase& c : kReportCases) EXPECT_EQ(ErrorText(c.error), c.text);
}

// A cursor in the middle of a row (after the break text, say): the report begins on the next
// row, with no empty row between.
TEST(FailureReport, FromTheMiddleOfARowStartsOnTheNextRow) {
  Rig rig(kBothConsoles);
  rig.display.PutCells(3, 1, "abc*Break*");
  rig.PlaceCursor({3, 11});
  rig.keyboard.after_discard = {CharacterKey(' ')};

  EXPECT_THROW(rig.ending.FailureReport(ErrorNumber::kDiskFull, {0x0D6A, 0x0240}), RunEnded);

  EXPECT_EQ(rig.display.RowText(3), "abc*Break*");
  EXPECT_EQ(rig.display.RowText(4), "Disk full in module VELTRANO at address 0D6A:0240");
  EXPECT_EQ(rig.display.RowText(5), "");
  EXPECT_EQ(rig.display.RowText(6), kPrompt);
  EXPECT_EQ(rig.screen.Cursor(), rig.display.Cursor());
}

struct PromptCase {
  ConsoleFlags flags;
  bool prompt;
};

void PrintTo(const PromptCase& c, std::ostream* out) {
  *out << "input " << (c.flags.input_is_console ? "console" : "redirected") << ", output "
       << (c.flags.output_is_console ? "console" : "redirected");
}

class KeyPrompt : public ::testing::TestWithParam<PromptCase> {};

// The break ending (EndRun without a report): the prompt and the wait only when both standard
// input and output are the terminal; with either redirected neither text nor wait.
TEST_P(KeyPrompt, OnlyWhenBothAreTheTerminal) {
  const PromptCase& c = GetParam();
  Rig rig(c.flags);
  rig.PlaceCursor({4, 1});
  rig.keyboard.Type(CharacterKey('q'));
  rig.keyboard.after_discard = {CharacterKey(' ')};

  EXPECT_THROW(rig.ending.EndRun(), RunEnded);

  if (c.prompt) {
    EXPECT_EQ(rig.display.RowText(4), "");
    EXPECT_EQ(rig.display.RowText(5), kPrompt);
    EXPECT_EQ(rig.display.Cursor(), (CursorPosition{6, 1}));
    EXPECT_EQ(rig.keyboard.calls, (std::vector<std::string>{"discard", "read"}));
  } else {
    for (int row = 1; row <= rig.display.Rows(); ++row) EXPECT_EQ(rig.display.RowText(row), "");
    EXPECT_TRUE(rig.keyboard.calls.empty());
    EXPECT_EQ(rig.keyboard.waiting(), 1u);  // the waiting key was left alone
  }
  EXPECT_EQ(rig.output.bytes(), "");
}

INSTANTIATE_TEST_SUITE_P(ConsoleFlags, KeyPrompt,
                         ::testing::Values(PromptCase{{true, true}, true},
                                           PromptCase{{true, false}, false},
                                           PromptCase{{false, true}, false},
                                           PromptCase{{false, false}, false}));

// Keys typed before the prompt and during its pause do not end the wait: they are discarded once
// the prompt stands on the screen, and only the key pressed after that is taken, without echo.
TEST(KeyPrompt, TakesOnlyAKeyPressedAfterThePause) {
  Rig rig(kBothConsoles);
  rig.PlaceCursor({2, 1});
  rig.keyboard.Type(CharacterKey('a'));
  rig.keyboard.Type(CharacterKey('b'));
  std::string prompt_row_at_discard;
  CursorPosition cursor_at_discard;
  rig.keyboard.on_discard = [&] {
    prompt_row_at_discard = rig.display.RowText(3);
    cursor_at_discard = rig.display.Cursor();
  };
  rig.keyboard.after_discard = {CharacterKey('Z'), CharacterKey('Y')};

  EXPECT_THROW(rig.ending.EndRun(), RunEnded);

  EXPECT_EQ(prompt_row_at_discard, kPrompt);
  EXPECT_EQ(cursor_at_discard, (CursorPosition{3, static_cast<int>(kPrompt.size()) + 1}));
  EXPECT_EQ(rig.keyboard.calls, (std::vector<std::string>{"discard", "read"}));
  EXPECT_EQ(rig.keyboard.waiting(), 1u);       // Z was taken, Y is still waiting: exactly one key
  EXPECT_EQ(rig.display.RowText(3), kPrompt);  // the key is not echoed
  EXPECT_EQ(rig.display.RowText(4), "");
  EXPECT_EQ(rig.display.Cursor(), (CursorPosition{4, 1}));
  EXPECT_EQ(rig.screen.Cursor(), rig.display.Cursor());
}

// A request from outside to end, arriving while the prompt waits, ends the wait like a key.
TEST(KeyPrompt, EndsOnARequestToEnd) {
  Rig rig(kBothConsoles);
  rig.keyboard.after_discard = {Keystroke{KeyKind::kTerminate, 0, 0, false}};
  EXPECT_THROW(rig.ending.EndRun(), RunEnded);
  EXPECT_EQ(rig.keyboard.calls, (std::vector<std::string>{"discard", "read"}));
}

// The LogFile registered with the ending: EndRun closes it with what it gathered.
class EndRunLogFile : public ::testing::Test {
 protected:
  static constexpr std::string_view kPath = "C:\\DECODE\\RUN1.TXT";

  std::unique_ptr<LogFile> Create(Rig& rig) {
    rig.files.AddFolder("C:\\DECODE");
    return LogFile::CreateLogFile(kPath, rig.files, rig.ending);
  }
};

TEST_F(EndRunLogFile, WritesWhatWasGatheredAndCloses) {
  Rig rig(kOutputRedirected);
  std::unique_ptr<LogFile> log = Create(rig);
  log->WriteText("heading", location::kHeadingsWrite);
  log->EndLine(location::kHeadingsWrite);

  EXPECT_THROW(rig.ending.FailureReport(ErrorNumber::kDeviceIoError, location::kCaptureRead),
               RunEnded);

  EXPECT_FALSE(log->is_open());
  EXPECT_EQ(rig.files.open_files(), 0u);
  EXPECT_EQ(rig.files.Contents(kPath), "heading\r\n");
}

// A second failure in the ending's close is not reported again: one report, one prompt.
TEST_F(EndRunLogFile, ASecondFailureInTheCloseIsNotReported) {
  Rig rig(kBothConsoles);
  rig.keyboard.after_discard = {CharacterKey(' ')};
  std::unique_ptr<LogFile> log = Create(rig);
  log->WriteText("record", location::kRecordWrite);
  rig.files.FailNext(MemoryFileSystem::Call::kWrite, EIO);

  EXPECT_THROW(rig.ending.FailureReport(ErrorNumber::kDiskNotReady, location::kRecordWrite),
               RunEnded);

  EXPECT_FALSE(log->is_open());
  EXPECT_EQ(rig.files.open_files(), 0u);
  EXPECT_EQ(rig.display.RowText(2), "Disk not ready in module VELTRANO at address 0D6A:0240");
  EXPECT_EQ(rig.display.RowText(3), "");
  EXPECT_EQ(rig.display.RowText(4), kPrompt);
  EXPECT_EQ(rig.display.RowText(5), "");
  EXPECT_EQ(rig.keyboard.calls, (std::vector<std::string>{"discard", "read"}));
}

// A disk that fills: the LogFile closes itself with what the disk took and reports "Disk full";
// the ending finds it closed and does not close it a second time.
TEST_F(EndRunLogFile, DiskFullClosesTheFileOnce) {
  constexpr std::size_t kDisk = 100;
  Rig rig(kOutputRedirected, kDisk);
  std::unique_ptr<LogFile> log = Create(rig);
  const std::string records(kLogBufferSize + 1, 'r');

  EXPECT_THROW(log->WriteText(records, location::kRecordWrite), RunEnded);

  EXPECT_EQ(rig.output.bytes(), "\r\nDisk full in module VELTRANO at address 0D6A:0240\r\n");
  EXPECT_EQ(rig.files.Contents(kPath), std::string(kDisk, 'r'));
  int closes = 0;
  for (const std::string& call : rig.files.log()) closes += call == "close" ? 1 : 0;
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace veltrano
