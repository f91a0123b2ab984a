// SPDX-License-Identifier: GPL-3.0-or-later
// The end-to-end harness: the program in a pseudo-terminal, its screen through libvterm.
#include "e2e/harness.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "text/cp866.h"

namespace veltrano::e2e {

namespace fs = std::filesystem;

namespace {

// The exception takes its code from errno as it stands on entry, so the message names the system
// call and the code tells why it failed.
[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Answers the program's terminal queries (cursor position reports and the like) as a terminal
// would.
void AnswerTerminal(const char* bytes, size_t size, void* user) {
  // user is the address of the Program's master_ member, not a copy of the descriptor, so its
  // current value is read on each call.
  int fd = *static_cast<int*>(user);
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // The master is non-blocking, so a full input queue gives EAGAIN. Wait up to 100 ms for
        // room and try again, since dropping the rest would leave the program with half a reply.
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// Keeps the latest value of each property the tests compare. Returning 1 tells libvterm that the
// property was handled, for the ones ignored here too.
int TrackProp(VTermProp prop, VTermValue* value, void* user) {
  auto* props = static_cast<TerminalProps*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      props->cursor_visible = value->boolean;
      break;
    case VTERM_PROP_CURSORBLINK:
      props->cursor_blink = value->boolean;
      break;
    case VTERM_PROP_CURSORSHAPE:
      props->cursor_shape = value->number;
      break;
    case VTERM_PROP_ALTSCREEN:
      props->alternate_screen = value->boolean;
      break;
    case VTERM_PROP_REVERSE:
      props->reverse = value->boolean;
      break;
    case VTERM_PROP_MOUSE:
      props->mouse = value->number;
      break;
    default:
      break;
  }
  return 1;
}

int OpenOrFail(const fs::path& path, int flags) {
  // The mode matters only with O_CREAT. Close-on-exec keeps this descriptor out of the program,
  // which gets just the dup2 copy on 0, 1 or 2, where the flag is cleared.
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) Fail("open " + path.string());
  return fd;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scratch drive

TempDrive::TempDrive(bool with_decode) {
  // mkdtemp writes the chosen name over the six X's in place, so the string must be writable and
  // holds the real path afterwards.
  std::string pattern = (fs::temp_directory_path() / "veltrano-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  base_ = pattern;
  fs::create_directory(drive_c());
  fs::create_directory(work_dir());
  if (with_decode) fs::create_directory(decode());
}

TempDrive::~TempDrive() {
  // The overload with an error code is used because a destructor must not throw. A folder that
  // cannot be removed does not fail the case.
  std::error_code ignored;
  fs::remove_all(base_, ignored);
}

// The file goes into base_, outside the tree that DriveContents lists, so input files of a case do
// not show up among the program's output.
fs::path TempDrive::WriteAside(std::string_view name, std::string_view bytes) const {
  fs::path path = base_ / name;
  WriteBytes(path, bytes);
  return path;
}

std::string TempDrive::ReplayTrace(std::string_view trace) const {
  return "replay:" + WriteAside("trace.txt", trace).string();
}

// Lists folders as well as files, relative to drive C, so an untouched drive with its decode
// folder gives one entry. Sorting is needed because directory iteration has no defined order.
std::vector<std::string> TempDrive::DriveContents() const {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(drive_c())) {
    entries.push_back(fs::relative(entry.path(), drive_c()).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A file that cannot be opened gives nullopt, while an empty file gives an empty string, so a case
// can tell "not created" from "created but empty".
std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("write " + path.string());
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is the number of code
// points. A Cyrillic letter followed by "1" is three bytes and counts as 2. A double-width
// character also counts as one.
std::size_t Columns(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string Cp866(std::string_view utf8) {
  iconv_t converter = iconv_open("CP866", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) Fail("iconv_open CP866");
  std::string in(utf8);
  // CP866 has one byte per character, so the result is never longer than the UTF-8 input. The
  // extra byte keeps the buffer non-empty for an empty text.
  std::string out(in.size() + 1, '\0');
  char* in_at = in.data();
  size_t in_left = in.size();
  char* out_at = out.data();
  size_t out_left = out.size();
  size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) Fail("iconv of a text without a CP866 form");
  // out_left is the unused room, so what remains is exactly the converted bytes: four Cyrillic
  // letters are 8 bytes in, a buffer of 9, 5 left over and 4 kept.
  out.resize(out.size() - out_left);
  return out;
}

// This map is the child's whole environment, because the Program constructor builds envp from it
// alone. Nothing set in the shell that runs the tests reaches the program.
RunOptions OptionsFor(const TempDrive& drive, std::string port) {
  RunOptions options;
  options.environment = {{"VELTRANO_DRIVE_C", drive.drive_c().string()},
                         {"VELTRANO_PORT", std::move(port)},
                         {"TERM", "xterm"},
                         {"LANG", "C.UTF-8"}};
  options.work_dir = drive.work_dir();
  return options;
}

// ---------------------------------------------------------------------------------------------
// The program in its pseudo-terminal

Program::Program(const RunOptions& options) {
  // The size is set on the terminal before the fork, so the program finds it right from its first
  // query.
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) Fail("openpty");
  if (ioctl(slave_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
  // Without close-on-exec the program would hold a copy of the master itself, and closing ours in
  // HangUp would then not hang up the terminal.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // The modes before the child exists are the reference for the tests that compare them after the
  // run, and for SetLineMode.
  if (tcgetattr(slave_, &termios_before_) != 0) Fail("tcgetattr");

  // Everything the child needs is made before the fork.
  std::vector<std::string> environment;
  for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp points into the strings of environment, and argv below into those of command. Neither
  // vector may change between here and execve.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = options.binary.empty() ? std::string(VELTRANO_BINARY) : options.binary;
  const char* terminal_name = ttyname(slave_);
  const std::string terminal_path = terminal_name != nullptr ? terminal_name : "";
  // A wrapper's words come before the binary. A word equal to kTerminalPath is replaced by the
  // path of this terminal, which is not known until openpty has run.
  std::vector<std::string> command = options.wrapper;
  for (std::string& argument : command) {
    if (argument == kTerminalPath) argument = terminal_path;
  }
  command.push_back(binary);
  for (const std::string& argument : options.arguments) command.push_back(argument);
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int job_pid_pipe[2] = {-1, -1};
  // Carries the job's process id back to the harness, which cannot learn it from fork because the
  // job is a grandchild.
  if (options.as_job && pipe2(job_pid_pipe, O_CLOEXEC) != 0) Fail("pipe");
  std::string work_dir = options.work_dir.empty() ? std::string("/") : options.work_dir.string();

  int child_stdin = -1;
  int child_stdout = -1;
  int child_stderr = -1;
  if (options.stdin_file) child_stdin = OpenOrFail(*options.stdin_file, O_RDONLY);
  if (options.stdin_pipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) Fail("pipe");
    child_stdin = ends[0];
    stdin_pipe_ = ends[1];
  }
  if (options.stdout_file) {
    child_stdout = OpenOrFail(*options.stdout_file, O_WRONLY | O_CREAT | O_TRUNC);
  }
  if (options.stdout_closed_pipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) Fail("pipe");
    // The read end is closed before the fork, so no process has a reader and the program's first
    // write already meets a broken pipe.
    close(ends[0]);
    child_stdout = ends[1];
  }
  if (options.stderr_file) {
    child_stderr = OpenOrFail(*options.stderr_file, O_WRONLY | O_CREAT | O_TRUNC);
  }

  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    // A new session has no controlling terminal, which TIOCSCTTY requires. With the slave as its
    // controlling terminal, the session gets SIGHUP on a hangup and signals from control keys.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    // The redirections come after the three terminal copies and replace them one by one, so a
    // stream without a redirection stays on the terminal.
    if (child_stdin >= 0) dup2(child_stdin, 0);
    if (child_stdout >= 0) dup2(child_stdout, 1);
    if (child_stderr >= 0) dup2(child_stderr, 2);
    // A blocked mask and ignored signals survive execve. Both are reset so that the program starts
    // as from a shell, whatever the test process has set, such as the SIGPIPE ignored further
    // down.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) signal(sig, SIG_DFL);
    if (chdir(work_dir.c_str()) != 0) _exit(126);
    if (options.as_job) {
      // The session leader stands for the shell: the monitor gets a process group of its own
      // in the foreground, and the leader waits for it and ends as it ended.
      pid_t job = fork();
      if (job < 0) _exit(125);
      if (job == 0) {
        // Both the job and its parent call setpgid, so the group exists whichever of them runs
        // first.
        setpgid(0, 0);
        // The new group is still in the background, and tcsetpgrp from there would stop the job
        // with SIGTTOU. The signal is blocked just for that call.
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, nullptr);
        tcsetpgrp(0, getpgrp());
        sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
      }
      setpgid(job, job);
      ssize_t ignored = write(job_pid_pipe[1], &job, sizeof job);
      (void)ignored;
      int status = 0;
      while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      // Passes on the job's end as a shell does: an exit code as it is, a signal as 128 plus its
      // number, so SIGTERM (15) gives 143.
      if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // pid_ is the direct child, the one that can be waited for. monitor_pid_ is the process that
  // gets signals. They differ only when the program runs as a job.
  monitor_pid_ = pid_;
  if (options.as_job) {
    // Our write end must be closed first: if the child ends before sending the id, the read then
    // gets end of file instead of blocking for good.
    close(job_pid_pipe[1]);
    pid_t job = -1;
    ssize_t got = read(job_pid_pipe[0], &job, sizeof job);
    close(job_pid_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof job)) monitor_pid_ = job;
  }
  // The child has its own copies. Keeping the read end of the input pipe here would hide from Type
  // that the program has closed its input.
  for (int fd : {child_stdin, child_stdout, child_stderr}) {
    if (fd >= 0) close(fd);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Typing into the pipe of a program that has ended would otherwise kill the test process.
  // Ignored, the signal turns into a write error, on which Type returns. The setting holds for the
  // whole process.
  if (stdin_pipe_ >= 0) signal(SIGPIPE, SIG_IGN);

  columns_ = std::max(kColumns, options.columns);
  vterm_ = vterm_new(kRows, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, AnswerTerminal, &master_);
  screen_ = vterm_obtain_screen(vterm_);
  // The program must never switch to the alternate screen; modelling it makes a switch visible
  // (the normal screen would be empty afterwards).
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm keeps the pointer to this table, so it must outlive every Program, hence static. The
  // object itself comes back through the user pointer, so a Program must stay at its address.
  static const VTermScreenCallbacks kCallbacks = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      return TrackProp(prop, value, &static_cast<Program*>(user)->props_);
    };
    callbacks.bell = [](void* user) {
      ++static_cast<Program*>(user)->bells_;
      return 1;
    };
    return callbacks;
  }();
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  // The reset runs after the callbacks are installed, so the starting properties reach props_ and
  // the copy taken next is a true "before".
  vterm_screen_reset(screen_, 1);
  props_before_ = props_;
}

Program::~Program() {
  // Killing the session leader would not end the job, which has its own process group, so it is
  // killed first. An empty status_ means that the child has not been reaped and its id is still
  // its own.
  if (monitor_pid_ != pid_ && monitor_pid_ > 0 && !status_) kill(monitor_pid_, SIGKILL);
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (vterm_ != nullptr) vterm_free(vterm_);
  for (int fd : {master_, slave_, stdin_pipe_}) {
    if (fd >= 0) close(fd);
  }
}

void Program::FeedTerminal(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

// Reads at least once, even for 0 ms, and returns only when there is nothing to read and the time
// is up, so continuous output can make it last longer. After HangUp there is nothing to read and
// it just sleeps.
void Program::Pump(std::chrono::milliseconds duration) {
  if (master_ < 0) {
    std::this_thread::sleep_for(duration);
    return;
  }
  auto deadline = std::chrono::steady_clock::now() + duration;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      transcript_.append(buffer, static_cast<std::size_t>(n));
      FeedTerminal(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{master_, POLLIN, 0};
    // Waits in slices of at most 20 ms, cut to the time left; 7 ms before the deadline the wait is
    // 7 ms.
    poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 20)));
  }
}

// A child can be reaped only once, so the raw status is kept in status_ and later calls answer
// from it.
bool Program::ReapNoWait() {
  if (status_) return true;
  int status = 0;
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) status_ = status;
  return status_.has_value();
}

// The condition is tested before the time limit, so a timeout of 0 ms still gives one check. Once
// the program has ended, the condition gets a last chance after a final read, and the rest of the
// timeout is not waited out.
bool Program::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Pump(0ms);
    if (condition()) return true;
    if (ReapNoWait()) {
      // Nothing more will come: what is still in the terminal is read once more.
      Pump(50ms);
      return condition();
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump(10ms);
  }
}

bool Program::WaitForRow(int n, std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor([&] { return Row(n) == text; }, timeout);
}

// Searches the rows with their trailing blanks, so a text such as "events 2 " matches at the end
// of a line too. A text that runs over two rows is not found.
bool Program::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor(
      [&] {
        for (int row = 1; row <= kRows; ++row) {
          if (RowUntrimmed(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

bool Program::WaitForRawMode(std::chrono::milliseconds timeout) {
  return WaitFor(
      [&] {
        termios now = TermiosNow();
        return (now.c_lflag & (ICANON | ECHO)) == 0;
      },
      timeout);
}

// On a full terminal queue the output is read before the next try: the program may itself be stuck
// writing, and would then not get round to reading its keys.
void Program::Type(std::string_view bytes) {
  int fd = stdin_pipe_ >= 0 ? stdin_pipe_ : master_;
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        Pump(10ms);
        continue;
      }
      return;  // the program is gone or has closed its input
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  Pump(0ms);
}

// Output still in the terminal is read first, since it is lost with the master. The screen model
// stays, so rows can still be examined afterwards.
void Program::HangUp() {
  Pump(0ms);
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void Program::CloseInput() {
  if (stdin_pipe_ >= 0) close(stdin_pipe_);
  stdin_pipe_ = -1;
}

// Once the child is reaped its number may belong to another process, so nothing is sent after
// that.
void Program::Signal(int signal_number) {
  if (monitor_pid_ > 0 && !status_) kill(monitor_pid_, signal_number);
}

bool Program::WaitStopped(bool stopped, std::chrono::milliseconds timeout) {
  // The state letter of /proc/PID/stat, after the command name in parentheses: T when stopped.
  const std::string stat_path = "/proc/" + std::to_string(monitor_pid_) + "/stat";
  return WaitFor(
      [&] {
        std::optional<std::string> stat = ReadBytes(stat_path);
        if (!stat) return false;
        // The name may itself contain parentheses, so the last one counts. In "1234 (name) T 1"
        // the state letter stands two characters after it.
        const std::size_t end_of_name = stat->rfind(')');
        if (end_of_name == std::string::npos || end_of_name + 2 >= stat->size()) return false;
        return ((*stat)[end_of_name + 2] == 'T') == stopped;
      },
      timeout);
}

void Program::WriteFromAnotherProgram(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(slave_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  Pump(50ms);
}

void Program::SetLineMode() { tcsetattr(slave_, TCSANOW, &termios_before_); }

// Returns -1 on a timeout, the exit code after a normal end and 128 plus the number after a
// signal, so a SIGSEGV (11) gives 139. The extra 50 ms of reading brings the last output to the
// screen before a case examines it.
int Program::WaitExit(std::chrono::milliseconds timeout) {
  if (!WaitFor([&] { return ReapNoWait(); }, timeout)) return -1;
  Pump(50ms);
  if (WIFEXITED(*status_)) return WEXITSTATUS(*status_);
  if (WIFSIGNALED(*status_)) return 128 + WTERMSIG(*status_);
  return -1;
}

// A key that arrives before the prompt starts listening is discarded, so it is typed again every
// 250 ms until the program ends. In the last 250 ms one key is sent and the remaining time is
// waited out.
int Program::AnswerKeyPrompt(std::string_view key, std::chrono::milliseconds timeout) {
  constexpr auto kKeyAgain = 250ms;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Type(key);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= kKeyAgain) return WaitExit(std::max(left, 0ms));
    if (WaitFor([&] { return ReapNoWait(); }, kKeyAgain)) return WaitExit(0ms);
  }
}

bool Program::HasExited() {
  Pump(0ms);
  return ReapNoWait();
}

// Works after the program has ended too, because the harness holds the slave open for as long as
// the Program lives.
termios Program::TermiosNow() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

std::string Program::RowUntrimmed(int n) const {
  std::string row;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{n - 1, column}, &cell);
    if (cell.chars[0] == 0) {
      row.push_back(' ');
      continue;
    }
    // The cell to the left has already given the whole wide character, so this half adds nothing,
    // not even a space.
    if (cell.chars[0] == static_cast<std::uint32_t>(-1)) continue;  // right half of a wide one
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(static_cast<char32_t>(cell.chars[i]), row);
    }
  }
  return row;
}

std::string Program::Row(int n) const {
  std::string row = RowUntrimmed(n);
  // For a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

std::string Program::Screen() const {
  std::string screen;
  char number[8];
  for (int row = 1; row <= kRows; ++row) {
    std::snprintf(number, sizeof number, "%2d|", row);
    screen += number + Row(row) + "\n";
  }
  Position cursor = Cursor();
  screen += "cursor " + std::to_string(cursor.row) + "," + std::to_string(cursor.column) + "\n";
  return screen;
}

Position Program::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  // libvterm counts from 0, the tests from 1: its position 11,0 becomes row 12, column 1.
  return {pos.row + 1, pos.col + 1};
}

std::string Describe(const TerminalProps& props) {
  char text[160];
  std::snprintf(text, sizeof text,
                "cursor visible=%d blink=%d shape=%d, alternate screen=%d, reverse=%d, mouse=%d",
                props.cursor_visible, props.cursor_blink, props.cursor_shape,
                props.alternate_screen, props.reverse, props.mouse);
  return text;
}

// Compares the four flag words and every control character. Line speeds are not part of the
// comparison.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

std::string DescribeModes(const termios& modes) {
  char text[160];
  std::snprintf(text, sizeof text, "iflag=%#x oflag=%#x cflag=%#x lflag=%#x VMIN=%d VTIME=%d",
                modes.c_iflag, modes.c_oflag, modes.c_cflag, modes.c_lflag, modes.c_cc[VMIN],
                modes.c_cc[VTIME]);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Texts and traces

namespace text {

std::string_view Title(int system) {
  switch (system) {
    case 1:
      return "R2_DIGITAL_INTNAT / PABX";
    case 2:
      return " CL, OCL (2bit)";
    case 3:
      return "   TCL (2bit)";
  }
  throw std::invalid_argument("no such system");
}

// Four lines, the last one empty. After the seven dialogue rows they fill rows 8 to 11, so the
// first record stands in row 12.
std::vector<std::string> Headings(int system) {
  return {std::string(kHeading1), std::string(kHeading2),
          std::string(kHeading3) + std::string(Title(system)), ""};
}

}  // namespace text

// Each line gets its CR LF, the last one included, and an empty line becomes a bare CR LF.
std::string LogBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += Cp866(line) + "\r\n";
  return bytes;
}

// 3600 gives "01:00:00". Hours do not wrap at midnight: 86400 gives "24:00:00".
std::string Clock(int second_of_day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", second_of_day / 3600, second_of_day / 60 % 60,
                second_of_day % 60);
  return text;
}

std::string AlternatingTrace(int changes, int start_second, std::string_view first,
                             std::string_view second) {
  std::string trace = "# alternating status bytes, one a second\n";
  for (int i = 0; i < changes; ++i) {
    trace += Clock(start_second + i) + ".00 " + std::string(i % 2 == 0 ? first : second) + "\n";
  }
  return trace;
}

// The records expected for an AlternatingTrace with the same count and start. The number is the
// seconds since the previous change, so it is 0 in the first record and 1 after that: from 3600,
// "01:00:00    0.00000", then "01:00:01    1.00000".
std::vector<std::string> AlternatingRecords(int count, int start_second, std::string_view first,
                                            std::string_view second) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(Clock(start_second + i) + (i == 0 ? "    0.00000" : "    1.00000") +
                      std::string(i % 2 == 0 ? first : second));
  }
  return records;
}

// The address differs between runs, so just its form is checked: two groups of four upper-case hex
// digits with a colon, and nothing after them.
bool IsReportRow(std::string_view row, std::string_view error_text) {
  std::string head = std::string(error_text) + " in module VELTRANO at address ";
  if (row.substr(0, head.size()) != head) return false;
  static const std::regex kAddress("[0-9A-F]{4}:[0-9A-F]{4}");
  return std::regex_match(std::string(row.substr(head.size())), kAddress);
}

// ---------------------------------------------------------------------------------------------
// The fixture

void RunTest::TearDown() {
  // E2E_SHOW_SCREEN=1 prints it after every case, for a look at what a passing case saw.
  if (program_ && (HasFailure() || std::getenv("E2E_SHOW_SCREEN") != nullptr)) {
    std::printf("The screen at the end of the case:\n%s", program_->Screen().c_str());
  }
}

// adjust runs last and can override any default. On return the program is ready for keys, unless
// its input or output is redirected, in which case the matching wait is left out. A failed wait
// throws, which fails the case.
void RunTest::Start(std::string_view trace, const std::function<void(RunOptions&)>& adjust) {
  RunOptions options = OptionsFor(drive_, drive_.ReplayTrace(trace));
  if (adjust) adjust(options);
  program_ = std::make_unique<Program>(options);
  if (options.stdin_file || options.stdin_pipe) return;
  // Keys typed before raw mode would be echoed and turned by the line discipline.
  if (!program_->WaitForRawMode()) {
    throw std::runtime_error("the terminal was never put in raw mode");
  }
  if (!options.stdout_file && !options.stdout_closed_pipe) {
    // Only the ASCII end of the question: its Russian part is checked by the cases themselves.
    const std::string_view question_end = "(C:\\DECODE\\*.TXT) :?";
    if (!program_->WaitFor([&] { return program_->Row(1).ends_with(question_end); })) {
      throw std::runtime_error("the file-name question never came; row 1: " + program_->Row(1));
    }
  }
}

std::optional<std::string> RunTest::Log(std::string_view name) const {
  return ReadBytes(drive_.decode() / name);
}

std::vector<std::string> RunTest::DialogueRows(std::string_view name, std::string_view system) {
  return {std::string(text::kFileNameQuestion) + "? " + std::string(name),
          "",
          std::string(text::kMenu1),
          std::string(text::kMenu2),
          std::string(text::kMenu3) + "? " + std::string(system),
          "",
          std::string(text::kAnyKeyNotice)};
}

// Uses EXPECT, not ASSERT, so one run reports every row that differs.
void RunTest::ExpectRows(int first, const std::vector<std::string>& rows) const {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int row = first + static_cast<int>(i);
    EXPECT_EQ(program_->Row(row), rows[i]) << "row " << row;
  }
}

}  // namespace veltrano::e2e
