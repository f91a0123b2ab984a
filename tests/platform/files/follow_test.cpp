// SPDX-License-Identifier: GPL-3.0-or-later
// Following a file: what the follower waits for. It waits on the file's watch alone while its
// reader asks for no moment (an idle follower costs nothing), for the moment its reader asks to
// be woken at, and looks at the file every kFollowPollInterval only where it has no watch. A file
// that another takes over (the next day's file) is read to its end and ends; a path not there
// yet is waited for on the watches of it and its folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "doubles/fake_file_watch.h"
#include "doubles/fake_stop_requests.h"
#include "doubles/fake_waiter.h"
#include "platform/files/linux_line_input.h"

namespace veltrano {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FollowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "veltrano-follow-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "rec.txt").string();
    Append("a\n");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Append(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary | std::ios::app) << bytes;
  }
  // The input on the doubles; the watch lives in watch_ for the test to look at.
  LinuxLineInput Input() {
    return LinuxLineInput(stops_, waiter_, [this] {
      auto watch = std::make_unique<FakeFileWatch>();
      watch_ = watch.get();
      for (const auto& [path, error] : refused_) watch->Refuse(path, error);
      return watch;
    });
  }
  static std::vector<std::string> AllLines(TextLineReader& reader) {
    std::vector<std::string> lines;
    while (const auto line = reader.NextLine()) lines.emplace_back(*line);
    return lines;
  }

  fs::path dir_;
  std::string path_;
  FakeStopRequests stops_;
  FakeWaiter waiter_{WaitEnd::kReady};
  FakeFileWatch* watch_ = nullptr;
  std::vector<std::pair<std::string, int>> refused_;
};

TEST_F(FollowTest, AnIdleFollowerWaitsOnTheWatchAloneAndWakesForTheGrowth) {
  LinuxLineInput input = Input();
  const auto reader = input.Open(path_, true);
  ASSERT_TRUE(watch_->watched(path_));
  int waits = 0;
  waiter_.set_meanwhile([&] {
    if (++waits == 1) {
      Append("b\n");
      watch_->Happen(path_, FileChangeKind::kModified);
    } else {
      stops_.flag = 1;
    }
  });
  EXPECT_EQ(AllLines(*reader), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(waiter_.calls().size(), 2u);
  for (const WaitCall& call : waiter_.calls()) {
    EXPECT_FALSE(call.deadline);  // no moment: nothing but the file and a stop end the wait
    EXPECT_EQ(call.fds, std::vector<int>{watch_->fd()});
  }
  EXPECT_GE(watch_->takes(), 1);
}

TEST_F(FollowTest, TheReadersWakeTimeEndsTheWaitAndCallsItsHookAgain) {
  LinuxLineInput input = Input();
  const auto reader = input.Open(path_, true);
  const auto soon = WaitClock::now() - 1ms;  // already come when the wait ends
  int hooks = 0;
  reader->set_wait_hook([&] { ++hooks; });
  std::vector<std::optional<WaitClock::time_point>> asked = {soon, std::nullopt};
  std::size_t next = 0;
  reader->set_wake_time([&] { return next < asked.size() ? asked[next++] : std::nullopt; });
  waiter_.set_end(WaitEnd::kDeadline);
  waiter_.set_meanwhile([&] {
    if (waiter_.calls().size() == 2) stops_.flag = 1;
  });
  EXPECT_EQ(AllLines(*reader), (std::vector<std::string>{"a"}));
  ASSERT_EQ(waiter_.calls().size(), 2u);
  EXPECT_EQ(waiter_.calls()[0].deadline, soon);
  EXPECT_FALSE(waiter_.calls()[1].deadline);  // the moment passed, the reader asked for none
  EXPECT_EQ(hooks, 2);                        // at the end of the file, and when it came
}

TEST_F(FollowTest, WithoutAWatchTheFollowerLooksAtTheFileEveryInterval) {
  struct Case {
    const char* what;
    bool refused;  // no watch from the start (a network file system)
  };
  for (const Case c : {Case{"refused", true}, Case{"moved away", false}}) {
    SCOPED_TRACE(c.what);
    stops_.flag = 0;
    if (c.refused) refused_ = {{path_, EREMOTE}};
    LinuxLineInput input = Input();
    const auto reader = input.Open(path_, true);
    std::size_t calls_before = waiter_.calls().size();
    waiter_.set_end(c.refused ? WaitEnd::kDeadline : WaitEnd::kReady);
    waiter_.set_meanwhile([&] {
      const std::size_t mine = waiter_.calls().size() - calls_before;
      if (!c.refused && mine == 1) watch_->Happen(path_, FileChangeKind::kGone);
      if (mine == 2) waiter_.set_end(WaitEnd::kDeadline);
      if (mine == 3) stops_.flag = 1;
    });
    EXPECT_EQ(AllLines(*reader), (std::vector<std::string>{"a"}));
    const std::vector<WaitCall> calls(waiter_.calls().begin() + calls_before,
                                      waiter_.calls().end());
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t i = c.refused ? 0 : 1; i < calls.size(); ++i) {
      ASSERT_TRUE(calls[i].deadline);
      EXPECT_LE(*calls[i].deadline - calls[i].at, kFollowPollInterval);
      EXPECT_EQ(calls[i].fds, std::vector<int>{-1});
    }
    refused_.clear();
  }
}

// A followed file that a later one takes over: the folder is watched beside the file, and when it
// changes the reader asks whether the file is taken over; it then reads what the writer added
// meanwhile (a last line without its line feed too) and ends, without a stop. Taken over before
// its first end, it ends there without waiting.
TEST_F(FollowTest, AFileTakenOverByALaterOneIsReadToItsEndAndEnds) {
  for (const bool at_once : {false, true}) {
    SCOPED_TRACE(at_once ? "taken over already" : "taken over while it waits");
    fs::remove(path_);
    Append("a\n");
    LinuxLineInput input = Input();
    const auto reader = input.Open(path_, true);
    bool later = at_once;
    int asked = 0;
    reader->set_superseded(dir_.string(), [&] {
      ++asked;
      return later;
    });
    const std::size_t calls_before = waiter_.calls().size();
    waiter_.set_meanwhile([&] {
      EXPECT_TRUE(watch_->watched(dir_.string()));
      if (waiter_.calls().size() - calls_before == 1) {
        // A write to the followed file, which its folder hears of too: nothing is asked.
        Append("b\n");
        watch_->Happen(path_, FileChangeKind::kModified);
        watch_->Happen(dir_.string(), FileChangeKind::kModified, "rec.txt");
        return;
      }
      Append("c\nd");
      later = true;
      watch_->Happen(dir_.string(), FileChangeKind::kCreated, "next.txt");
    });
    const std::vector<std::string> expected =
        at_once ? std::vector<std::string>{"a"} : std::vector<std::string>{"a", "b", "c", "d"};
    EXPECT_EQ(AllLines(*reader), expected);
    EXPECT_FALSE(reader->Stopped());
    const std::vector<WaitCall> calls(waiter_.calls().begin() + calls_before,
                                      waiter_.calls().end());
    ASSERT_EQ(calls.size(), at_once ? 0u : 2u);
    // At the first end, and when an entry came (not at the writes to the folder's files).
    EXPECT_EQ(asked, at_once ? 1 : 2);
    for (const WaitCall& call : calls) {
      EXPECT_FALSE(call.deadline);  // the watches alone: nothing is looked at in between
      EXPECT_EQ(call.fds, std::vector<int>{watch_->fd()});
    }
    EXPECT_EQ(reader->LastLineUnended(), !at_once);
  }
}

// Stopped while it follows, the reader says so: the run ends there, no later file is read.
TEST_F(FollowTest, AStopWhileFollowingIsToldApartFromTheEnd) {
  LinuxLineInput input = Input();
  const auto reader = input.Open(path_, true);
  reader->set_superseded(dir_.string(), [] { return false; });
  waiter_.set_meanwhile([&] { stops_.flag = 1; });
  EXPECT_EQ(AllLines(*reader), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(reader->Stopped());
  const auto whole = input.Open(path_, false);
  EXPECT_EQ(AllLines(*whole), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(whole->Stopped());
  EXPECT_EQ(whole->BytesRead(), 2u);
}

// A path not there yet: the wait is on the watches of the path and of its folder, asked again
// at every change; where either has no watch (a folder that is not there either) it looks every
// kFollowPollInterval. A stop ends the wait with false.
TEST_F(FollowTest, APathNotThereYetIsWaitedForOnItsWatchAndItsFolders) {
  const std::string later = (dir_ / "later").string();
  struct Case {
    const char* what;
    bool refused;  // the path gets no watch: it is looked at
    bool stop;
  };
  for (const Case c : {Case{"watched", false, false}, Case{"looked at", true, false},
                       Case{"stopped", false, true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(later);
    stops_.flag = 0;
    refused_.clear();
    if (c.refused) refused_ = {{later, ENOENT}};
    LinuxLineInput input = Input();
    const std::size_t calls_before = waiter_.calls().size();
    int asked = 0;
    waiter_.set_meanwhile([&] {
      EXPECT_TRUE(watch_->watched(dir_.string()));
      EXPECT_EQ(watch_->watched(later), !c.refused);
      if (waiter_.calls().size() - calls_before == 1) {
        watch_->Happen(dir_.string(), FileChangeKind::kModified, "rec.txt");  // another entry
        return;
      }
      if (c.stop) {
        stops_.flag = 1;
        return;
      }
      fs::create_directory(later);
      watch_->Happen(dir_.string(), FileChangeKind::kCreated, "later");
    });
    const bool appeared = input.WaitUntil(later, [&] {
      ++asked;
      return fs::exists(later);
    });
    EXPECT_EQ(appeared, !c.stop);
    const std::vector<WaitCall> calls(waiter_.calls().begin() + calls_before,
                                      waiter_.calls().end());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(asked, c.stop ? 3 : 4);  // at once, then before each wait and after the last
    for (const WaitCall& call : calls) {
      EXPECT_EQ(call.deadline.has_value(), c.refused);
      if (call.deadline) {
        EXPECT_LE(*call.deadline - call.at, kFollowPollInterval);
      }
    }
  }
}

}  // namespace
}  // namespace veltrano
