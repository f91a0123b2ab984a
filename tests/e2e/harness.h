// SPDX-License-Identifier: GPL-3.0-or-later
// The end-to-end harness: runs the real veltrano program in a pseudo-terminal of 80 columns by
// 25 rows that it opens itself, reads everything the program writes into a terminal emulator
// (libvterm) and types keys into it as a terminal sends them. A scratch folder stands for drive C;
// the status byte comes from a replay trace, so every time and interval of a run is known.
// Standard input and standard output can each be redirected to a file or a pipe instead.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace veltrano::e2e {

using namespace std::chrono_literals;

// Long enough never to fail a healthy run on a slow machine; only there to avoid hanging.
inline constexpr std::chrono::milliseconds kPatience = 15s;

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// A scratch folder for one run: drive C (with its DECODE folder unless told otherwise), a
// working directory of the program apart from it, and room for trace files outside drive C.
class TempDrive {
 public:
  explicit TempDrive(bool with_decode = true);
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  const std::filesystem::path& base() const { return base_; }
  std::filesystem::path drive_c() const { return base_ / "c"; }
  std::filesystem::path decode() const { return drive_c() / "DECODE"; }
  std::filesystem::path work_dir() const { return base_ / "cwd"; }

  // Writes a file outside drive C and gives its path.
  std::filesystem::path WriteAside(std::string_view name, std::string_view bytes) const;
  // Writes a trace file and gives the VELTRANO_PORT value that replays it.
  std::string ReplayTrace(std::string_view trace) const;

  // Every file and folder under drive C, as paths relative to it, sorted.
  std::vector<std::string> DriveContents() const;

 private:
  std::filesystem::path base_;
};

std::optional<std::string> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// The screen columns a UTF-8 text takes (one a character).
std::size_t Columns(std::string_view utf8);

// A UTF-8 text in code page 866, through the C library's own converter.
std::string Cp866(std::string_view utf8);

struct RunOptions {
  // The program (the monitor unless told otherwise) and its arguments.
  std::string binary;
  std::vector<std::string> arguments;
  // The environment of the program, complete: nothing of the test's own environment is passed.
  std::map<std::string, std::string> environment;
  std::filesystem::path work_dir;
  // Standard input from this file, or from a pipe that Type() writes into, instead of the
  // terminal.
  std::optional<std::filesystem::path> stdin_file;
  bool stdin_pipe = false;
  // Standard output to this file, or to a pipe whose reading end is already closed.
  std::optional<std::filesystem::path> stdout_file;
  bool stdout_closed_pipe = false;
  // Standard error to this file instead of the terminal.
  std::optional<std::filesystem::path> stderr_file;
  // The width the terminal reports; the emulated screen is as wide, and never narrower than 80.
  int columns = kColumns;
  // A program that runs the monitor (its path last on its command line), such as strace
  // injecting faults: its path and arguments. kTerminalPath in an argument stands for the path
  // of the program's terminal.
  std::vector<std::string> wrapper;
  // The monitor runs as a job of a shell would: in a process group of its own, in the
  // foreground of its terminal, its parent a session leader that only waits for it. Stop
  // signals then stop it (a session leader's own group would be orphaned, and the kernel drops
  // those signals there). Signal() goes to the monitor itself.
  bool as_job = false;
};

inline constexpr std::string_view kTerminalPath = "<terminal>";

// The environment a run gets from a scratch drive: VELTRANO_DRIVE_C, VELTRANO_PORT, TERM=xterm
// and LANG=C.UTF-8.
RunOptions OptionsFor(const TempDrive& drive, std::string port);

struct Position {
  int row = 0;     // 1 to 25
  int column = 0;  // 1 to 80
  bool operator==(const Position&) const = default;
};

// The terminal settings that escape sequences change and that a run must put back.
struct TerminalProps {
  bool cursor_visible = true;
  bool cursor_blink = true;
  int cursor_shape = 1;  // VTERM_PROP_CURSORSHAPE_BLOCK; 2 is underline
  bool alternate_screen = false;
  bool reverse = false;
  int mouse = 0;
  bool operator==(const TerminalProps&) const = default;
};
std::string Describe(const TerminalProps& props);

// One run of the program. The destructor kills a program that is still running (by its id).
class Program {
 public:
  explicit Program(const RunOptions& options);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Row n (1 to 25) of the emulated screen as UTF-8, trailing blanks trimmed or not (all the
  // terminal's columns).
  std::string Row(int n) const;
  std::string RowUntrimmed(int n) const;
  // Every row, numbered, for failure messages.
  std::string Screen() const;
  Position Cursor() const;

  // Pump the program's output into the screen until the condition holds; false on timeout.
  bool WaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kPatience);
  bool WaitForRow(int n, std::string_view text, std::chrono::milliseconds timeout = kPatience);
  bool WaitForText(std::string_view text, std::chrono::milliseconds timeout = kPatience);
  // Until the terminal is in the raw mode of a run (no canonical input, no echo).
  bool WaitForRawMode(std::chrono::milliseconds timeout = kPatience);
  // Reads what has arrived for a while, without any condition.
  void Pump(std::chrono::milliseconds duration);
  // Every byte the program wrote to its terminal, as it came.
  const std::string& Transcript() const { return transcript_; }

  // Bytes as a terminal sends them for keys: "run1\r", "\x1b[A" for Up, "\x03" for Ctrl-C.
  // Written to the terminal, or to the standard-input pipe when there is one.
  void Type(std::string_view bytes);
  // Bytes into the emulator as if the program had written them: probes the terminal's state
  // after a run (a line feed on row 24 shows whether the scrolling region was put back).
  void FeedTerminal(std::string_view bytes);
  // Closes the standard-input pipe (its end of file).
  void CloseInput();
  void Signal(int signal_number);
  // Closes the terminal's master side, as when a terminal window is closed: the kernel hangs up
  // the program's terminal. The screen stays as it was.
  void HangUp();

  // Whether the program (the monitor, for a job) is stopped by a signal, reading its output
  // meanwhile; waits at most the timeout for that.
  bool WaitStopped(bool stopped, std::chrono::milliseconds timeout = kPatience);
  // Bytes written to the terminal by another program than the monitor (a shell), into the
  // screen.
  void WriteFromAnotherProgram(std::string_view bytes);
  // Puts the terminal's modes as a shell does for its own line editing.
  void SetLineMode();

  // Waits for the program to end and gives its exit code (128 + the signal when a signal ended
  // it, -1 on timeout).
  int WaitExit(std::chrono::milliseconds timeout = kPatience);
  // Answers the closing key prompt with `key` and gives the exit code as WaitExit does. The
  // prompt discards the keys that wait when it comes up, after its pause, so a key typed as
  // soon as its text shows can go with them on a loaded machine: the key is typed again each
  // kKeyAgain until the program ends.
  int AnswerKeyPrompt(std::string_view key, std::chrono::milliseconds timeout = kPatience);
  // Whether the program has ended, reading its output meanwhile.
  bool HasExited();
  // The process id of the program (the monitor itself, for a job).
  pid_t pid() const { return monitor_pid_; }

  // The terminal settings of the emulator as they were before the program wrote anything, and
  // now; the beeps (BEL) it has received.
  const TerminalProps& props_before() const { return props_before_; }
  const TerminalProps& props() const { return props_; }
  int bells() const { return bells_; }

  // The terminal's modes when the program was started, and now.
  const termios& termios_before() const { return termios_before_; }
  termios TermiosNow() const;

 private:
  bool ReapNoWait();

  int master_ = -1;
  int slave_ = -1;
  int stdin_pipe_ = -1;
  pid_t pid_ = -1;
  pid_t monitor_pid_ = -1;  // the monitor itself: pid_, or the job's process
  std::optional<int> status_;
  termios termios_before_{};
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int columns_ = kColumns;
  TerminalProps props_before_;
  TerminalProps props_;
  int bells_ = 0;
  std::string transcript_;
};

// The modes that matter of two terminal settings are the same.
bool SameModes(const termios& a, const termios& b);
std::string DescribeModes(const termios& modes);

// The system's texts as the screen shows them (UTF-8); Cp866() gives their file bytes.
namespace text {

inline constexpr std::string_view kFileNameQuestion =
    "Введите имя файла записи данных (C:\\DECODE\\*.TXT) :";
inline constexpr std::string_view kMenu1 =
    "Введите тип сигнализации: R2_DIGITAL_INTNAT / PABX - 1;";
inline constexpr std::string_view kMenu2 =
    "                          CL, OCL (2bit)           - 2;";
inline constexpr std::string_view kMenu3 =
    "                          TCL (2bit)               - 3. ";
inline constexpr std::string_view kInvalidMenuReply = "Недопустимый ввод. Повторите...";
inline constexpr std::string_view kAnyKeyNotice = "Для завершения ввода нажмите любую клавишу...";
inline constexpr std::string_view kClosingLine = "Обработка завершена.";
inline constexpr std::string_view kRedo = "Redo from start";
inline constexpr std::string_view kHitAnyKey = "Hit any key to return to system";

inline constexpr std::string_view kHeading1 = "                             Ch.1   Ch.2";
inline constexpr std::string_view kHeading2 =
    " Время:     Интервал:      Forward Backward   Сигнализация:";
inline constexpr std::string_view kHeading3 = "             (сек.)    Код:   a-b   a-b     ";

// The title of system 1, 2 or 3.
std::string_view Title(int system);
// The four heading lines of a system, without line ends.
std::vector<std::string> Headings(int system);

// Code-table lines the cases use.
inline constexpr std::string_view kSys1Code0 = "           1-0   0-0";
inline constexpr std::string_view kSys1Code2 = "           1-0   1-0       IDLE / RELEASE GUARD";
inline constexpr std::string_view kSys1Code10 = "           0-0   1-0       SEIZURE";
inline constexpr std::string_view kSys2Code2 = "           1-0   1-0       B ANSWER (ANI)";
inline constexpr std::string_view kSys2Code8 =
    "           0-0   0-0       B OR PATH BUSY / A CLEAR / B CLEAR";
inline constexpr std::string_view kSys3Code2 =
    "           1-0   1-0       SUBSCR B FREE / STOP RINGING / B CLEAR";
inline constexpr std::string_view kSys3Code8 = "           0-0   0-0       FORCED REL OF B";

}  // namespace text

// The bytes of a log file: the lines (UTF-8) in code page 866, each ended by CR LF.
std::string LogBytes(const std::vector<std::string>& lines);

// A trace of `changes` events alternating between status bytes `first` and `second`, one a
// second from `start` (in whole seconds of the day).
std::string AlternatingTrace(int changes, int start_second, std::string_view first,
                             std::string_view second);
// HH:MM:SS of a second of the day.
std::string Clock(int second_of_day);

// Record lines of a run on an AlternatingTrace: the first at interval 0, the others a second
// apart, code lines alternating.
std::vector<std::string> AlternatingRecords(int count, int start_second, std::string_view first,
                                            std::string_view second);

// The report row of a failure, as a pattern: "TEXT in module VELTRANO at address hhhh:hhhh".
bool IsReportRow(std::string_view row, std::string_view error_text);

// A run on a scratch drive, with the screen printed when a case fails.
class RunTest : public testing::Test {
 protected:
  void TearDown() override;

  // Starts the program on a replay of the trace and, when the keyboard is the terminal, waits
  // until the terminal is in raw mode and the file-name question is shown; throws (which ends
  // the case) when that never happens.
  void Start(std::string_view trace, const std::function<void(RunOptions&)>& adjust = {});
  Program& program() { return *program_; }

  // The log file, relative to the DECODE folder.
  std::optional<std::string> Log(std::string_view name = "RUN1.TXT") const;

  // Rows 1 to 7 after the replies `name` and `system`.
  static std::vector<std::string> DialogueRows(std::string_view name, std::string_view system);
  // Rows first, first + 1, ... are these.
  void ExpectRows(int first, const std::vector<std::string>& rows) const;

  TempDrive drive_;
  std::unique_ptr<Program> program_;
};

}  // namespace veltrano::e2e
