// SPDX-License-Identifier: GPL-3.0-or-later
// The LogFile on a real host directory standing for drive C, through the Linux file services.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/monitor/logfile/drive_c_folder.h"
#include "apps/monitor/logfile/log_file.h"
#include "apps/monitor/logfile/run_doubles.h"
#include "platform/files/linux_file_system.h"
#include "platform/process/signals.h"
#include "platform/terminal/terminal.h"

namespace veltrano {
namespace {

constexpr char kFolder[] = "C:\\DECODE\\";
constexpr char kExtension[] = ".TXT";
constexpr FailureLocation kWriting = location::kRecordWrite;

std::string LogPath(const std::string& reply) { return kFolder + reply + kExtension; }

// A change record's worth of text, different for each index.
std::string Record(int index) {
  return "12:34:56.78       0.0500  " + std::to_string(index) + " : 1 0 1 1  Clear-forward";
}

void ExpectCleanLogText(const std::string& contents) {
  EXPECT_EQ(contents.find('\x1A'), std::string::npos);
  ASSERT_GE(contents.size(), 2u);
  EXPECT_EQ(contents.substr(contents.size() - 2), "\r\n");
}

class LogFileDiskTest : public testing::Test {
 protected:
  std::unique_ptr<LogFile> Create(const std::string& reply) {
    return LogFile::CreateLogFile(LogPath(reply), files_, run_.ending);
  }
  // Writes lines and closes; gives the text written.
  static std::string WriteLines(LogFile& log_file, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      log_file.WriteText(Record(i), kWriting);
      log_file.EndLine(kWriting);
      text += Record(i) + "\r\n";
    }
    log_file.Close(location::kCloseLogFile);
    return text;
  }

  DriveCFolder drive_c_;
  LinuxFileSystem files_{drive_c_.root().string()};
  RunDoubles run_{files_};
};

TEST_F(LogFileDiskTest, AnExistingLongerFileIsReplacedByAShorterRun) {
  // Made with other letter cases: the run's RUN1.TXT is this file, not a second one beside it.
  drive_c_.MakeFolder("decode");
  drive_c_.WriteFile("decode/run1.txt", std::string(5000, 'X'));
  std::unique_ptr<LogFile> log_file = Create("Run1");
  std::string text = WriteLines(*log_file, 3);
  EXPECT_EQ(drive_c_.ReadFile("decode/run1.txt"), text);
  EXPECT_EQ(drive_c_.Snapshot().size(), 2u);  // decode and decode/run1.txt
  ExpectCleanLogText(drive_c_.ReadFile("decode/run1.txt"));
}

TEST_F(LogFileDiskTest, ANewFileGetsTheCanonicalName) {
  drive_c_.MakeFolder("DECODE");
  std::string text = WriteLines(*Create("run1"), 40);  // several blocks and a last part
  EXPECT_EQ(drive_c_.ReadFile("DECODE/RUN1.TXT"), text);
  ExpectCleanLogText(text);
  // Cyrillic letters keep their case and get their host name in UTF-8: "проба".
  WriteLines(*Create("\xAF\xE0\xAE\xA1\xA0"), 1);
  EXPECT_TRUE(std::filesystem::exists(drive_c_ / "DECODE/проба.TXT"));
  // A device name (NUL, PRN, CON, ...) is an ordinary file name under drive C.
  std::string kept = WriteLines(*Create("nul"), 1);
  EXPECT_EQ(drive_c_.ReadFile("DECODE/NUL.TXT"), kept);
}

TEST_F(LogFileDiskTest, AReadOnlyFileIsAnAccessErrorAndStaysAsItWas) {
  drive_c_.MakeFolder("DECODE");
  drive_c_.WriteFile("DECODE/RUN1.TXT", "OLD RUN");
  ASSERT_EQ(::chmod((drive_c_ / "DECODE/RUN1.TXT").c_str(), 0444), 0);
  // Also as root, whom the host would let write it.
  ExpectFailure(
      run_, [&] { Create("run1"); }, ErrorNumber::kPathFileAccessError, location::kOpenLogFile);
  EXPECT_EQ(drive_c_.ReadFile("DECODE/RUN1.TXT"), "OLD RUN");
  struct stat status {};
  ASSERT_EQ(::stat((drive_c_ / "DECODE/RUN1.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0444u);
}

TEST_F(LogFileDiskTest, AMissingDecodeFolderIsPathNotFoundAndCreatesNothing) {
  ExpectFailure(
      run_, [&] { Create("run1"); }, ErrorNumber::kPathNotFound, location::kOpenLogFile);
  EXPECT_TRUE(drive_c_.Snapshot().empty());
}

TEST_F(LogFileDiskTest, ASubfolderNamedInTheReplyIsUsedWhenItExists) {
  drive_c_.MakeFolder("DECODE/Old");
  WriteLines(*Create("old\\run1"), 1);
  EXPECT_TRUE(std::filesystem::exists(drive_c_ / "DECODE/Old/RUN1.TXT"));
  WriteLines(*Create("old/run2"), 1);
  EXPECT_TRUE(std::filesystem::exists(drive_c_ / "DECODE/Old/RUN2.TXT"));
  WriteLines(*Create("..\\run1"), 1);
  EXPECT_TRUE(std::filesystem::exists(drive_c_ / "RUN1.TXT"));

  std::map<std::string, std::string> before = drive_c_.Snapshot();
  ExpectFailure(
      run_, [&] { Create("new\\run1"); }, ErrorNumber::kPathNotFound, location::kOpenLogFile);
  EXPECT_EQ(drive_c_.Snapshot(), before);
}

TEST_F(LogFileDiskTest, ALinkTheUserMadeInsideDriveCIsFollowed) {
  drive_c_.MakeFolder("logs");
  std::filesystem::create_directory_symlink("logs", drive_c_ / "DECODE");
  WriteLines(*Create("run1"), 1);
  EXPECT_TRUE(std::filesystem::exists(drive_c_ / "logs/RUN1.TXT"));
}

// A link planted below DECODE is never followed: the log file's open fails as an access error
// and the file it leads to stays as it was.
TEST_F(LogFileDiskTest, ALinkBelowDecodeIsAnAccessError) {
  DriveCFolder outside;
  outside.WriteFile("victim", "KEEP");
  outside.MakeFolder("folder");
  drive_c_.MakeFolder("DECODE");
  std::filesystem::create_symlink(outside / "victim", drive_c_ / "DECODE/RUN1.TXT");
  std::filesystem::create_directory_symlink(outside / "folder", drive_c_ / "DECODE/OLD");
  for (const char* reply : {"run1", "old\\run1"}) {
    SCOPED_TRACE(reply);
    ExpectFailure(
        run_, [&] { Create(reply); }, ErrorNumber::kPathFileAccessError, location::kOpenLogFile);
  }
  EXPECT_EQ(outside.ReadFile("victim"), "KEEP");
  EXPECT_TRUE(std::filesystem::is_empty(outside / "folder"));
}

// A log file whose folder is deleted while the run writes it keeps nothing: Close reports the
// path as not found.
TEST_F(LogFileDiskTest, ALogFileWhoseFolderVanishedFailsAtClose) {
  drive_c_.MakeFolder("DECODE");
  std::unique_ptr<LogFile> log_file = Create("run1");
  for (int i = 0; i < 20; ++i) {
    log_file->WriteText(Record(i), kWriting);
    log_file->EndLine(kWriting);
  }
  std::filesystem::remove_all(drive_c_ / "DECODE");
  ExpectFailure(
      run_, [&] { log_file->Close(location::kCloseLogFile); }, ErrorNumber::kPathNotFound,
      location::kCloseLogFile);
  EXPECT_FALSE(log_file->is_open());
}

// Whatever its bytes, a reply names nothing outside drive C.
TEST(LogFileHostileReplyTest, NoReplyCreatesOrChangesAFileOutsideDriveC) {
  DriveCFolder outside;  // drive C is its subfolder c; the rest must stay as it is
  outside.MakeFolder("c/DECODE/SUB");
  outside.MakeFolder("DECODE");
  outside.WriteFile("RUN1.TXT", "KEEP");
  outside.WriteFile("DECODE/RUN1.TXT", "KEEP");
  outside.WriteFile("c.TXT", "KEEP");
  auto outside_drive_c = [&outside] {
    std::map<std::string, std::string> entries = outside.Snapshot();
    std::erase_if(entries, [](const auto& entry) {
      return entry.first == "c" || entry.first.rfind("c/", 0) == 0;
    });
    return entries;
  };
  const std::map<std::string, std::string> before = outside_drive_c();
  ASSERT_EQ(before.size(), 4u);  // RUN1.TXT, c.TXT, DECODE, DECODE/RUN1.TXT
  const std::vector<std::string> replies = {
      "..\\..\\run1",
      "../../run1",
      "..\\..\\DECODE\\run1",
      "sub\\..\\..\\..\\run1",
      "/../run1",
      "\\..\\..\\run1",
      "..\\.\\..\\run1",
      std::string("a\0/../../../run1", 16),
      std::string("run1\0../..", 10),
      "..%2F..%2Frun1",
      "\xC0\xAE\xC0\xAE/run1",  // an overlong UTF-8 "..", here the glyphs └о└о
      "../../c",
      "..\\..\\",
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(testing::PrintToString(reply));
    LinuxFileSystem files((outside / "c").string());
    RunDoubles run(files);
    try {
      std::unique_ptr<LogFile> log_file = LogFile::CreateLogFile(LogPath(reply), files, run.ending);
      log_file->WriteText("WRITTEN", kWriting);
      log_file->EndLine(kWriting);
      log_file->Close(location::kCloseLogFile);
    } catch (const RunEnded&) {
    }
    EXPECT_EQ(outside_drive_c(), before);
  }
}

// A disk that fills while capturing: drive C is a small tmpfs (mounting needs root).
TEST(LogFileFullDiskTest, TheFileKeepsEveryBlockWrittenBeforeAndTheRunEndsWithDiskFull) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  DriveCFolder mount_point;
  if (::mount("tmpfs", mount_point.root().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=8k,mode=0755") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    const DriveCFolder& folder;
    ~Unmount() { ::umount2(folder.root().c_str(), MNT_DETACH); }
  } unmount{mount_point};
  mount_point.MakeFolder("DECODE");

  LinuxFileSystem files(mount_point.root().string());
  RunDoubles run(files);
  std::unique_ptr<LogFile> log_file = LogFile::CreateLogFile(LogPath("full"), files, run.ending);
  std::string text;
  ExpectFailure(
      run,
      [&] {
        for (int i = 0; i < 100000; ++i) {  // far more than the disk holds
          text += Record(i) + "\r\n";
          log_file->WriteText(Record(i), kWriting);
          log_file->EndLine(kWriting);
        }
      },
      ErrorNumber::kDiskFull, kWriting);
  EXPECT_FALSE(log_file->is_open());
  std::string kept = mount_point.ReadFile("DECODE/FULL.TXT");
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.size() % kLogBufferSize, 0u);  // whole blocks: the failed one is lost
  EXPECT_EQ(kept, text.substr(0, kept.size()));
  EXPECT_GE(kept.size(), 4096u);  // at least the first page of the disk was filled
}

// The file size limit (RLIMIT_FSIZE) is a disk that fills: with the run's signal handlers the
// process does not die of SIGXFSZ, the block is taken in part and the run ends with "Disk full".
TEST(LogFileSizeLimitTest, TheFileKeepsWhatTheLimitAllowsAndTheRunEndsWithDiskFull) {
  constexpr rlim_t kLimit = 2 * kLogBufferSize + 76;  // two blocks and part of the third
  constexpr int kReportSeen = 0;
  constexpr int kNoReport = 1;
  DriveCFolder drive_c;
  drive_c.MakeFolder("DECODE");
  std::string text;
  for (int i = 0; i < 40; ++i) text += Record(i) + "\r\n";
  ASSERT_GT(text.size(), 3 * kLogBufferSize);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);  // never hang the test
    InstallSignalHandlers(kTerminalSignalActions);
    rlimit limit{kLimit, kLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    LinuxFileSystem files(drive_c.root().string());
    RunDoubles run(files);
    try {
      std::unique_ptr<LogFile> log_file =
          LogFile::CreateLogFile(LogPath("limit"), files, run.ending);
      log_file->WriteText(text, kWriting);
      log_file->Close(location::kCloseLogFile);
    } catch (const RunEnded&) {
    }
    bool reported =
        run.output.bytes().find(ReportOf(ErrorNumber::kDiskFull, kWriting)) != std::string::npos;
    ::_exit(reported ? kReportSeen : kNoReport);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the process died of signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), kReportSeen);
  EXPECT_EQ(drive_c.ReadFile("DECODE/LIMIT.TXT"), text.substr(0, kLimit));
}

}  // namespace
}  // namespace veltrano
