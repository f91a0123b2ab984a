// SPDX-License-Identifier: GPL-3.0-or-later
// The inotify file watch on a real directory: each kind of change of a file and of a folder's
// entries, the descriptor a waiter waits on, the paths it gives no watch, and watches that end.
#include "platform/files/linux_file_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doubles/fake_file_watch.h"
#include "platform/process/attention.h"
#include "platform/process/wait.h"

namespace veltrano {
namespace {

namespace fs = std::filesystem;

class LinuxFileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "veltrano-watch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary | std::ios::app) << bytes;
    return Path(name);
  }
  // Whether the descriptor is readable now (a poll that does not wait).
  bool Readable() {
    pollfd one{watch_.fd(), POLLIN, 0};
    return ::poll(&one, 1, 0) == 1;
  }
  static std::vector<FileChangeKind> Kinds(const std::vector<FileChange>& changes) {
    std::vector<FileChangeKind> kinds;
    for (const FileChange& change : changes) kinds.push_back(change.kind);
    return kinds;
  }

  fs::path dir_;
  LinuxFileWatch watch_;
};

TEST_F(LinuxFileWatchTest, AppendsToAFileMakeTheDescriptorReadableUntilTaken) {
  const std::string file = Write("rec.txt", "one\n");
  const WatchStart start = watch_.Watch(file);
  ASSERT_TRUE(start.watched()) << std::strerror(start.error);
  EXPECT_FALSE(Readable());
  EXPECT_TRUE(watch_.TakeChanges().empty());

  Write("rec.txt", "two\n");
  Write("rec.txt", "three\n");
  EXPECT_TRUE(Readable());
  const auto changes = watch_.TakeChanges();
  ASSERT_FALSE(changes.empty());
  for (const FileChange& change : changes) {
    EXPECT_EQ(change, (FileChange{start.watch, "", FileChangeKind::kModified}));
  }
  EXPECT_FALSE(Readable());
  EXPECT_TRUE(watch_.TakeChanges().empty());

  // The system waiter wakes for it: a wait without a deadline ends as kReady.
  InitAttention();
  g_keyboard_attention = 0;
  Write("rec.txt", "four\n");
  const int fds[] = {watch_.fd()};
  EXPECT_EQ(SystemWaiter().WaitUntil(std::nullopt, fds), WaitEnd::kReady);
}

TEST_F(LinuxFileWatchTest, AFoldersEntriesComeGoAndChangeByName) {
  const WatchStart start = watch_.Watch(dir_.string());
  ASSERT_TRUE(start.watched());
  Write("a.txt", "x\n");                     // created, then written
  fs::rename(Path("a.txt"), Path("b.txt"));  // away under one name, in under the other
  fs::remove(Path("b.txt"));                 // deleted
  const auto changes = watch_.TakeChanges();
  const std::vector<FileChange> expected = {
      {start.watch, "a.txt", FileChangeKind::kCreated},
      {start.watch, "a.txt", FileChangeKind::kModified},
      {start.watch, "a.txt", FileChangeKind::kGone},
      {start.watch, "b.txt", FileChangeKind::kCreated},
      {start.watch, "b.txt", FileChangeKind::kGone},
  };
  EXPECT_EQ(changes, expected);
}

TEST_F(LinuxFileWatchTest, AWatchedFileDeletedOrMovedAwayEndsItsWatch) {
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved" : "deleted");
    const std::string file = Write("rec.txt", "one\n");
    const WatchStart start = watch_.Watch(file);
    ASSERT_TRUE(start.watched());
    if (moved) {
      fs::rename(file, Path("elsewhere.txt"));
    } else {
      fs::remove(file);
    }
    const auto changes = watch_.TakeChanges();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), (FileChange{start.watch, "", FileChangeKind::kGone}));
    // Nothing more comes of it: not the file's next writes, not the kernel's own end notice.
    if (moved) Write("elsewhere.txt", "two\n");
    EXPECT_TRUE(watch_.TakeChanges().empty());
    watch_.Unwatch(start.watch);  // taken in good part
    fs::remove(Path("elsewhere.txt"));
  }
}

TEST_F(LinuxFileWatchTest, AnOpenFileUnlinkedShowsAsAChange) {
  // While the file is open the kernel keeps it and tells only of its link count.
  const std::string file = Write("rec.txt", "one\n");
  const int open_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(open_fd, 0);
  const WatchStart start = watch_.Watch(file);
  ASSERT_TRUE(start.watched());
  fs::remove(file);
  const auto changes = watch_.TakeChanges();
  EXPECT_EQ(Kinds(changes), (std::vector<FileChangeKind>{FileChangeKind::kModified}));
  ::close(open_fd);
  EXPECT_EQ(Kinds(watch_.TakeChanges()), (std::vector<FileChangeKind>{FileChangeKind::kGone}));
}

TEST_F(LinuxFileWatchTest, APathWatchedTwiceEndsWithItsSecondUnwatch) {
  const std::string file = Write("rec.txt", "one\n");
  const WatchStart first = watch_.Watch(file);
  const WatchStart second = watch_.Watch(file);
  ASSERT_TRUE(first.watched());
  EXPECT_EQ(first.watch, second.watch);
  watch_.Unwatch(first.watch);
  Write("rec.txt", "two\n");
  EXPECT_EQ(watch_.TakeChanges().size(), 1u);
  Write("rec.txt", "three\n");
  watch_.Unwatch(second.watch);  // what was pending goes with it
  EXPECT_TRUE(watch_.TakeChanges().empty());
  Write("rec.txt", "four\n");
  EXPECT_TRUE(watch_.TakeChanges().empty());
}

TEST_F(LinuxFileWatchTest, PathsTheKernelCannotSpeakForGetNoWatchAndSayWhy) {
  EXPECT_EQ(watch_.Watch(Path("missing.txt")).error, ENOENT);
  EXPECT_FALSE(watch_.Watch(Path("missing.txt")).watched());
  // Contents made up at each read.
  EXPECT_EQ(watch_.Watch("/proc/self/status").error, EREMOTE);
  // Network and user-space file systems by their type; local disks and memory are heard.
  struct Case {
    long type;
    bool heard;
  };
  for (const Case& c : std::array<Case, 6>{{{0x6969, false},       // NFS
                                            {0xFF534D42, false},   // CIFS
                                            {0x65735546, false},   // FUSE
                                            {0xEF53, true},        // ext4
                                            {0x58465342, true},    // XFS
                                            {0x01021994, true}}})  // tmpfs
  {
    EXPECT_EQ(KernelHearsChangesOn(c.type), c.heard) << std::hex << c.type;
  }
}

// The double that the followers' tests use keeps the same contract: a watch for each path but the
// refused ones, its descriptor readable while changes are pending, nothing of an ended watch.
TEST(FakeFileWatchTest, KeepsTheContractOfTheRealWatch) {
  FakeFileWatch watch;
  watch.Refuse("/nfs/rec.txt", EREMOTE);
  EXPECT_EQ(watch.Watch("/nfs/rec.txt").error, EREMOTE);
  const WatchStart start = watch.Watch("/data/rec.txt");
  ASSERT_TRUE(start.watched());
  pollfd one{watch.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&one, 1, 0), 0);
  watch.Happen("/data/rec.txt", FileChangeKind::kModified);
  EXPECT_EQ(::poll(&one, 1, 0), 1);
  EXPECT_EQ(watch.TakeChanges(),
            (std::vector<FileChange>{{start.watch, "", FileChangeKind::kModified}}));
  EXPECT_EQ(::poll(&one, 1, 0), 0);
  watch.Happen("/data/rec.txt", FileChangeKind::kModified);
  watch.Unwatch(start.watch);
  EXPECT_TRUE(watch.TakeChanges().empty());
}

}  // namespace
}  // namespace veltrano
