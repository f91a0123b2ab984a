// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux file services under the drive C directory: the mapping of canonical names to host
// names, and the calls on a real scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/monitor/logfile/drive_c_folder.h"
#include "platform/files/linux_file_system.h"

namespace veltrano {
namespace {

using Names = std::vector<std::string>;

TEST(HostNameTest, AsciiStaysAndTheUpperHalfBecomesItsGlyph) {
  struct Case {
    std::string component;
    std::string host;
  };
  const Case cases[] = {
      {"RUN1.TXT", "RUN1.TXT"},
      {"A B!#$%&'", "A B!#$%&'"},
      {"\x8F\xE0\xAE\xA1\xA0", "Проба"},  // upper-case П, the rest lower case
      {"\xF0\xF1", "Ёё"},
      {"\x7F", "⌂"},
      {"\xFF", "\u00A0"},
      {"\xC0\xAE", "└о"},  // no UTF-8 of its own ever passes through: no overlong "."
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.component));
    EXPECT_EQ(HostName(c.component), c.host);
  }
}

TEST(HostComponentsTest, OnlyComponentsBelowTheRootPass) {
  struct Case {
    std::string path;
    std::optional<Names> components;
  };
  const Case cases[] = {
      {"C:\\DECODE\\RUN1.TXT", Names{"DECODE", "RUN1.TXT"}},
      {"C:\\DECODE/OLD\\RUN1.TXT", Names{"DECODE", "OLD", "RUN1.TXT"}},
      {"C:/RUN1.TXT", Names{"RUN1.TXT"}},
      {"D:\\RUN1.TXT", std::nullopt},
      {"RUN1.TXT", std::nullopt},
      {"C:\\", std::nullopt},
      {"C:\\DECODE\\\\RUN1.TXT", std::nullopt},
      {"C:\\DECODE\\", std::nullopt},
      {"C:\\.\\RUN1.TXT", std::nullopt},
      {"C:\\..\\RUN1.TXT", std::nullopt},
      {"C:\\DECODE\\..", std::nullopt},
      {std::string("C:\\RUN1\0/../X", 13), std::nullopt},
      {"C:\\RUN\x01.TXT", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    EXPECT_EQ(HostComponents(c.path), c.components);
  }
}

TEST(FindEntryTest, LettersAToZMatchInEitherCase) {
  struct Case {
    Names entries;
    std::string wanted;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {{"decode", "other"}, "DECODE", "decode"},
      {{"run1.txt"}, "RUN1.TXT", "run1.txt"},
      {{"Run1.Txt", "RUN1.TXT", "run1.txt"}, "RUN1.TXT", "RUN1.TXT"},  // the exact name first
      {{"run1.txt", "Run1.txt"}, "RUN1.TXT", "Run1.txt"},  // else the first in byte order
      {{"run1.txtx", "run1"}, "RUN1.TXT", std::nullopt},
      {{"проба.TXT"}, "ПРОБА.TXT", std::nullopt},  // Cyrillic letters keep their case
      {{}, "DECODE", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(FindEntry(c.entries, c.wanted), c.found);
  }
}

class LinuxFileSystemTest : public testing::Test {
 protected:
  LinuxFileSystemTest() { drive_c_.MakeFolder("decode"); }

  // Writes through the services, then closes.
  void WriteAndClose(FileHandle handle, const std::string& bytes) {
    WriteResult written = files_.Write(handle, bytes);
    EXPECT_EQ(written.taken, bytes.size());
    EXPECT_EQ(written.error, 0);
    EXPECT_EQ(files_.Sync(handle), 0);
    EXPECT_EQ(files_.Close(handle), 0);
  }

  DriveCFolder drive_c_;
  LinuxFileSystem files_{drive_c_.root().string()};
};

TEST_F(LinuxFileSystemTest, OpenForWriteKeepsTheContentsAndStartsAtTheBeginning) {
  drive_c_.WriteFile("decode/run1.txt", "XYZW");
  OpenResult opened = files_.OpenForWrite("C:\\DECODE\\RUN1.TXT");
  ASSERT_EQ(opened.status, PathStatus{});
  EXPECT_EQ(drive_c_.ReadFile("decode/run1.txt"), "XYZW");
  EXPECT_EQ(files_.Write(opened.handle, "AB").taken, 2u);
  EXPECT_EQ(files_.Cut(opened.handle), 0);  // at the file position
  EXPECT_EQ(files_.SeekEnd(opened.handle), 0);
  WriteAndClose(opened.handle, "C");
  EXPECT_EQ(drive_c_.ReadFile("decode/run1.txt"), "ABC");
}

TEST_F(LinuxFileSystemTest, CreateMakesTheCanonicalNameAndNeverEmptiesAFile) {
  EXPECT_EQ(files_.Create("C:\\DECODE\\RUN1.TXT"), PathStatus{});
  EXPECT_TRUE(std::filesystem::exists(drive_c_ / "decode/RUN1.TXT"));
  drive_c_.WriteFile("decode/run2.txt", "OLD");
  EXPECT_EQ(files_.Create("C:\\DECODE\\RUN2.TXT"), (PathStatus{EEXIST, false}));
  EXPECT_EQ(drive_c_.ReadFile("decode/run2.txt"), "OLD");
  // A link to nowhere is not followed to make its target.
  std::filesystem::create_symlink("../made-by-link", drive_c_ / "decode/RUN3.TXT");
  EXPECT_EQ(files_.Create("C:\\DECODE\\RUN3.TXT"), (PathStatus{EEXIST, false}));
  EXPECT_FALSE(std::filesystem::exists(drive_c_ / "made-by-link"));
}

TEST_F(LinuxFileSystemTest, OpenForWriteFailures) {
  drive_c_.WriteFile("notdir", "");
  drive_c_.MakeFolder("decode/RUN1.TXT");
  drive_c_.WriteFile("decode/ro.txt", "READ ONLY");
  ASSERT_EQ(::chmod((drive_c_ / "decode/ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(::mkfifo((drive_c_ / "decode/FIFO.TXT").c_str(), 0644), 0);
  struct Case {
    std::string path;
    PathStatus status;
  };
  const Case cases[] = {
      {"C:\\MISSING\\RUN1.TXT", {ENOENT, true}},
      {"C:\\NOTDIR\\RUN1.TXT", {ENOTDIR, true}},
      {"C:\\DECODE\\RUN2.TXT", {ENOENT, false}},  // the folder is there, the file is not
      {"C:\\DECODE\\RUN1.TXT", {EISDIR, false}},
      {"C:\\DECODE\\RO.TXT", {EACCES, false}},     // whoever runs it, root included
      {"C:\\DECODE\\FIFO.TXT", {ENXIO, false}},    // nobody reads it: no wait for a reader
      {"C:\\DECODE\\..\\X.TXT", {EINVAL, false}},  // no canonical path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OpenResult opened = files_.OpenForWrite(c.path);
    EXPECT_EQ(opened.status, c.status);
    EXPECT_EQ(opened.handle, kNoFileHandle);
  }
  EXPECT_EQ(drive_c_.ReadFile("decode/ro.txt"), "READ ONLY");

  LinuxFileSystem no_drive((drive_c_ / "missing-root").string());
  EXPECT_EQ(no_drive.OpenForWrite("C:\\DECODE\\RUN1.TXT").status, (PathStatus{ENOENT, true}));
}

// A device node in DECODE (only root may make one) is written without a cut or a move.
TEST_F(LinuxFileSystemTest, ADeviceIsWrittenWithoutCutOrMove) {
  if (::mknod((drive_c_ / "decode/NUL.TXT").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device node can be made here (not root)";
  }
  OpenResult opened = files_.OpenForWrite("C:\\DECODE\\NUL.TXT");
  ASSERT_EQ(opened.status, PathStatus{});
  EXPECT_EQ(files_.Cut(opened.handle), 0);
  EXPECT_EQ(files_.SeekEnd(opened.handle), 0);
  WriteAndClose(opened.handle, std::string(512, 'x'));
}

// Below DECODE no symbolic link is followed, to a file or a folder, inside drive C or out of
// it: the link is refused as a file the user may not write. DECODE itself, and the drive C
// directory, may be links.
TEST_F(LinuxFileSystemTest, NoLinkBelowDecodeIsFollowed) {
  namespace fs = std::filesystem;
  DriveCFolder outside;
  outside.WriteFile("target.txt", "KEEP");
  outside.MakeFolder("folder");
  drive_c_.WriteFile("inside.txt", "KEEP");
  fs::create_symlink(outside / "target.txt", drive_c_ / "decode/RUN1.TXT");
  fs::create_symlink("../inside.txt", drive_c_ / "decode/RUN2.TXT");
  fs::create_symlink("/dev/null", drive_c_ / "decode/NUL.TXT");
  fs::create_symlink(outside / "missing.txt", drive_c_ / "decode/RUN3.TXT");
  fs::create_directory_symlink(outside / "folder", drive_c_ / "decode/OLD");
  drive_c_.MakeFolder("decode/SUB");
  fs::create_directory_symlink(outside / "folder", drive_c_ / "decode/SUB/DEEP");
  struct Case {
    std::string path;
    PathStatus status;
  };
  const Case cases[] = {
      {"C:\\DECODE\\RUN1.TXT", {EACCES, false}},
      {"C:\\DECODE\\RUN2.TXT", {EACCES, false}},
      {"C:\\DECODE\\NUL.TXT", {EACCES, false}},
      {"C:\\DECODE\\RUN3.TXT", {EACCES, false}},  // a link to nowhere
      {"C:\\DECODE\\OLD\\RUN1.TXT", {EACCES, true}},
      {"C:\\DECODE\\SUB\\DEEP\\RUN1.TXT", {EACCES, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OpenResult opened = files_.OpenForWrite(c.path);
    EXPECT_EQ(opened.status, c.status);
    EXPECT_EQ(opened.handle, kNoFileHandle);
    EXPECT_NE(files_.Create(c.path), PathStatus{});
  }
  EXPECT_EQ(outside.ReadFile("target.txt"), "KEEP");
  EXPECT_EQ(drive_c_.ReadFile("inside.txt"), "KEEP");
  EXPECT_TRUE(fs::is_empty(outside / "folder"));
  EXPECT_FALSE(fs::exists(outside / "missing.txt"));

  // DECODE a link, and drive C a link too: both followed.
  DriveCFolder linked;
  linked.MakeFolder("logs");
  fs::create_directory_symlink(linked / "logs", linked / "DECODE");
  fs::create_directory_symlink(linked.root(), outside / "drive");
  LinuxFileSystem through_links((outside / "drive").string());
  ASSERT_EQ(through_links.Create("C:\\DECODE\\RUN1.TXT"), PathStatus{});
  OpenResult opened = through_links.OpenForWrite("C:\\DECODE\\RUN1.TXT");
  ASSERT_EQ(opened.status, PathStatus{});
  EXPECT_EQ(through_links.Close(opened.handle), 0);
  EXPECT_TRUE(fs::exists(linked / "logs/RUN1.TXT"));
}

// The path of an open file that still leads to it is named; one whose file or folder was
// removed, or that leads to another file now, is not.
TEST_F(LinuxFileSystemTest, StillNamedTellsAFileWhoseEntryIsGone) {
  namespace fs = std::filesystem;
  const std::string path = "C:\\DECODE\\SUB\\RUN1.TXT";
  struct Case {
    const char* what;
    std::function<void()> change;
    int named;
  };
  const Case cases[] = {
      {"untouched", [] {}, 0},
      {"file removed", [&] { fs::remove(drive_c_ / "decode/SUB/RUN1.TXT"); }, ENOENT},
      {"folder removed", [&] { fs::remove_all(drive_c_ / "decode/SUB"); }, ENOENT},
      {"DECODE removed", [&] { fs::remove_all(drive_c_ / "decode"); }, ENOENT},
      {"another file put in its place",
       [&] {
         drive_c_.WriteFile("decode/SUB/other", "OTHER");
         fs::rename(drive_c_ / "decode/SUB/other", drive_c_ / "decode/SUB/RUN1.TXT");
       },
       ENOENT},
      {"folder moved away", [&] { fs::rename(drive_c_ / "decode/SUB", drive_c_ / "moved"); },
       ENOENT},
      {"another link to the file kept, the name removed",
       [&] {
         fs::create_hard_link(drive_c_ / "decode/SUB/RUN1.TXT", drive_c_ / "kept");
         fs::remove(drive_c_ / "decode/SUB/RUN1.TXT");
       },
       ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove_all(drive_c_ / "decode", ignored);
    fs::remove_all(drive_c_ / "moved", ignored);
    fs::remove(drive_c_ / "kept", ignored);
    drive_c_.MakeFolder("decode/SUB");
    drive_c_.WriteFile("decode/SUB/RUN1.TXT", "");
    OpenResult opened = files_.OpenForWrite(path);
    ASSERT_EQ(opened.status, PathStatus{});
    c.change();
    EXPECT_EQ(files_.StillNamed(opened.handle), c.named);
    EXPECT_EQ(files_.Close(opened.handle), 0);
  }
}

}  // namespace
}  // namespace veltrano
