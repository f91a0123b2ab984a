// SPDX-License-Identifier: GPL-3.0-or-later
// The log file on a real directory standing for drive C: where each reply puts it, the
// replacement of an existing file, the replies and folders that end the run with a report,
// and a disk that fills while capturing.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

namespace fs = std::filesystem;

const char kTrace[] = "10:00:00.00 20\n";

// An old file that is longer than the headings a new run writes.
std::string OldContents() {
  std::string old;
  while (old.size() < 2000) old += "old record of an earlier run\r\n";
  return old;
}

// Makes the folders (relative to drive C, in order) instead of the scratch drive's DECODE.
void MakeFolders(const TempDrive& drive, const std::vector<std::string>& folders) {
  fs::remove(drive.decode());
  for (const std::string& folder : folders) fs::create_directory(drive.drive_c() / folder);
}

struct PlacementCase {
  const char* name;
  const char* reply;
  std::vector<std::string> folders;
  const char* existing;  // a file there before the run, or ""
  const char* file;      // where the log file is afterwards
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PlacementTest : public RunTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, ReplyNamesTheFileThatHoldsTheRun) {
  const PlacementCase& c = GetParam();
  MakeFolders(drive_, c.folders);
  if (*c.existing != '\0') WriteBytes(drive_.drive_c() / c.existing, OldContents());
  Start(kTrace);
  program().Type(std::string(c.reply) + "\r1\rx");
  ASSERT_EQ(program().WaitExit(), 0);
  EXPECT_EQ(program().Row(1), std::string(text::kFileNameQuestion) + "? " + c.reply);
  EXPECT_EQ(program().Row(12), text::kClosingLine);
  EXPECT_EQ(ReadBytes(drive_.drive_c() / c.file), LogBytes(text::Headings(1)));
  std::vector<std::string> expected = c.folders;
  expected.push_back(c.file);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(drive_.DriveContents(), expected);
  EXPECT_TRUE(fs::is_empty(drive_.work_dir()));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PlacementTest,
    testing::Values(
        PlacementCase{"Plain", "run1", {"DECODE"}, "", "DECODE/RUN1.TXT"},
        PlacementCase{"EightCharacters", "abcdefgh", {"DECODE"}, "", "DECODE/ABCDEFGH.TXT"},
        PlacementCase{
            "Subfolder", "old\\run1", {"DECODE", "DECODE/OLD"}, "", "DECODE/OLD/RUN1.TXT"},
        PlacementCase{"SubfolderOfOtherCase",
                      "old/run1",
                      {"DECODE", "DECODE/old"},
                      "",
                      "DECODE/old/RUN1.TXT"},
        PlacementCase{"FolderOfOtherCase", "run1", {"decode"}, "", "decode/RUN1.TXT"},
        PlacementCase{"ParentFolder", "..\\run1", {"DECODE"}, "", "RUN1.TXT"},
        PlacementCase{
            "ReplacesLongerFile", "run1", {"DECODE"}, "DECODE/RUN1.TXT", "DECODE/RUN1.TXT"},
        PlacementCase{
            "ReplacesFileOfOtherCase", "run1", {"DECODE"}, "DECODE/run1.txt", "DECODE/run1.txt"},
        PlacementCase{"CyrillicName", "тест", {"DECODE"}, "", "DECODE/тест.TXT"},
        PlacementCase{"DosDeviceNameIsAFile", "nul", {"DECODE"}, "", "DECODE/NUL.TXT"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

struct RefusalCase {
  const char* name;
  const char* reply;
  std::vector<std::string> folders;
  const char* read_only;  // a read-only file there before the run, or ""
  const char* error;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public RunTest, public testing::WithParamInterface<RefusalCase> {};

// The report follows the dialogue; nothing on drive C is created or changed.
TEST_P(RefusalTest, ReplyThatCannotBeOpenedEndsWithItsReport) {
  const RefusalCase& c = GetParam();
  MakeFolders(drive_, c.folders);
  const std::string old = OldContents();
  if (*c.read_only != '\0') {
    WriteBytes(drive_.drive_c() / c.read_only, old);
    fs::permissions(drive_.drive_c() / c.read_only,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const std::vector<std::string> before = drive_.DriveContents();
  Start(kTrace);
  program().Type(std::string(c.reply) + "\r1\r");
  ASSERT_TRUE(program().WaitForRow(11, text::kHitAnyKey));
  EXPECT_EQ(program().Row(1), std::string(text::kFileNameQuestion) + "? " + c.reply);
  EXPECT_EQ(program().Row(8), "");
  EXPECT_TRUE(IsReportRow(program().Row(9), c.error)) << program().Row(9);
  EXPECT_EQ(program().Row(10), "");
  ASSERT_EQ(program().AnswerKeyPrompt("x"), 0);
  EXPECT_EQ(drive_.DriveContents(), before);
  if (*c.read_only != '\0') {
    EXPECT_EQ(ReadBytes(drive_.drive_c() / c.read_only), old);
  }
  EXPECT_TRUE(fs::is_empty(drive_.work_dir()));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RefusalTest,
    testing::Values(
        RefusalCase{"MissingFolder", "run1", {}, "", "Path not found"},
        RefusalCase{"MissingSubfolder", "old\\run1", {"DECODE"}, "", "Path not found"},
        RefusalCase{"NineCharacters", "abcdefghi", {"DECODE"}, "", "Bad file name"},
        RefusalCase{"Dot", "run.1", {"DECODE"}, "", "Bad file name"},
        RefusalCase{"AboveTheRoot", "..\\..\\run1", {"DECODE"}, "", "Bad file name"},
        RefusalCase{
            "ReadOnlyFile", "run1", {"DECODE"}, "DECODE/RUN1.TXT", "Path/File access error"},
        RefusalCase{"FolderOfThatName",
                    "run1",
                    {"DECODE", "DECODE/RUN1.TXT"},
                    "",
                    "Path/File access error"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A symbolic link planted below DECODE, to a file or a folder outside drive C, is never
// followed: the run ends with the report of an access error, and the outside file stays as it
// was (the run may be root's, the link anyone's who may write in DECODE).
struct PlantedLinkCase {
  const char* name;
  const char* reply;
  bool folder;  // DECODE/OLD leads to a folder outside; else DECODE/RUN1.TXT to a file
};
void PrintTo(const PlantedLinkCase& c, std::ostream* os) { *os << c.name; }

class PlantedLinkTest : public RunTest, public testing::WithParamInterface<PlantedLinkCase> {};

TEST_P(PlantedLinkTest, LinkBelowDecodeIsAnAccessError) {
  const PlantedLinkCase& c = GetParam();
  const fs::path victim = drive_.WriteAside("victim.txt", "KEEP");
  const fs::path folder = drive_.base() / "outside";
  fs::create_directory(folder);
  if (c.folder) {
    fs::create_directory_symlink(folder, drive_.decode() / "OLD");
  } else {
    fs::create_symlink(victim, drive_.decode() / "RUN1.TXT");
  }
  Start(kTrace);
  program().Type(std::string(c.reply) + "\r1\r");
  ASSERT_TRUE(program().WaitForRow(11, text::kHitAnyKey));
  EXPECT_TRUE(IsReportRow(program().Row(9), "Path/File access error")) << program().Row(9);
  ASSERT_EQ(program().AnswerKeyPrompt("x"), 0);
  EXPECT_EQ(ReadBytes(victim), "KEEP");
  EXPECT_TRUE(fs::is_empty(folder));
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLinkTest,
                         testing::Values(PlantedLinkCase{"ToAFile", "run1", false},
                                         PlantedLinkCase{"ToAFolder", "old\\run1", true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The log file's directory entry removed while the run captures: the records shown are lost,
// and the end of the capture says so with the report "Path not found" from Close instead of the
// closing line.
struct VanishedCase {
  const char* name;
  std::function<void(const TempDrive&)> remove;
};
void PrintTo(const VanishedCase& c, std::ostream* os) { *os << c.name; }

class VanishedLogFileTest : public RunTest, public testing::WithParamInterface<VanishedCase> {};

TEST_P(VanishedLogFileTest, CloseReportsTheLostFile) {
  Start(kTrace);
  program().Type("run1\r1\r");
  const std::string record = "10:00:00    0.00000" + std::string(text::kSys1Code2);
  ASSERT_TRUE(program().WaitForRow(12, record));
  GetParam().remove(drive_);
  program().Type("x");
  ASSERT_TRUE(program().WaitForRow(16, text::kHitAnyKey));
  EXPECT_EQ(program().Row(13), "");
  EXPECT_TRUE(IsReportRow(program().Row(14), "Path not found")) << program().Row(14);
  EXPECT_NE(program().Row(14).find("0D6A:0280"), std::string::npos) << program().Row(14);
  EXPECT_EQ(program().Row(15), "");
  ASSERT_EQ(program().AnswerKeyPrompt("x"), 0);
  for (int row = 1; row <= kRows; ++row) EXPECT_NE(program().Row(row), text::kClosingLine);
}

INSTANTIATE_TEST_SUITE_P(
    Removals, VanishedLogFileTest,
    testing::Values(VanishedCase{"Folder", [](const TempDrive& d) { fs::remove_all(d.decode()); }},
                    VanishedCase{"File",
                                 [](const TempDrive& d) { fs::remove(d.decode() / "RUN1.TXT"); }},
                    VanishedCase{"ReplacedByAnother",
                                 [](const TempDrive& d) {
                                   WriteBytes(d.decode() / "other", "OTHER");
                                   fs::rename(d.decode() / "other", d.decode() / "RUN1.TXT");
                                 }}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Drive C on a tmpfs of 16 KiB, needing root: the run ends with "Disk full", and the file keeps
// whole blocks of what the run wrote before.
class DiskFullTest : public RunTest {
 protected:
  void TearDown() override {
    RunTest::TearDown();
    program_.reset();
    if (mounted_) umount2(drive_.drive_c().c_str(), MNT_DETACH);
  }
  bool mounted_ = false;
};

TEST_F(DiskFullTest, DiskThatFillsKeepsEveryBlockWrittenBefore) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  if (mount("tmpfs", drive_.drive_c().c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  mounted_ = true;
  fs::create_directory(drive_.decode());
  const int kStart = 3600;
  Start(AlternatingTrace(1000, kStart, "20", "A0"));
  program().Type("run1\r1\r");
  ASSERT_TRUE(program().WaitForText(text::kHitAnyKey));
  int prompt = 0;
  for (int row = 1; row <= kRows; ++row) {
    if (program().Row(row) == text::kHitAnyKey) prompt = row;
  }
  ASSERT_GE(prompt, 4);
  EXPECT_EQ(program().Row(prompt - 3), "");
  EXPECT_TRUE(IsReportRow(program().Row(prompt - 2), "Disk full")) << program().Row(prompt - 2);
  EXPECT_EQ(program().Row(prompt - 1), "");
  ASSERT_EQ(program().AnswerKeyPrompt("x"), 0);

  std::vector<std::string> lines = text::Headings(1);
  for (const std::string& record :
       AlternatingRecords(1000, kStart, text::kSys1Code2, text::kSys1Code10)) {
    lines.push_back(record);
  }
  const std::string whole_run = LogBytes(lines);
  const std::string kept = Log().value_or("");
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), whole_run.size());
  EXPECT_EQ(kept.size() % 512, 0u) << kept.size();
  EXPECT_EQ(kept, whole_run.substr(0, kept.size()));
}

}  // namespace
}  // namespace veltrano::e2e
