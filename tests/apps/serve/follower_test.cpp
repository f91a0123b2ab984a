// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/follower.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/serve/serve_run.h"
#include "doubles/memory_followed_files.h"
#include "doubles/memory_output.h"
#include "serve_fixture.h"

namespace veltrano::serve {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using json = nlohmann::ordered_json;

// Gives the fixture's call another date and leaves its times as they are. Only the first
// "2026-12-24" is replaced, and the fixture has to contain it: otherwise find gives npos and
// replace throws.
std::string Day(std::string_view date) {
  std::string text(testing::kR2Call);
  text.replace(text.find("2026-12-24"), 10, date);
  return text;
}

// What a Follower works on. Each test makes this before its follower, so that it outlives the
// follower, and then changes the files or reads the board through it.
struct Followed {
  MemoryFollowedFiles files;
  ScriptedServeMachine machine;
  Board board{analysis::Limits(), testing::UtcSeconds};

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& trunk : board.trunks()) names.push_back(trunk->name());
    return names;
  }
  // The name must be on the board already, since what Find returns is used without a check.
  json State(const std::string& name) { return board.Find(name)->State(); }
};

TEST(IsDayFileName, OnlyTheRecordersDayFiles) {
  EXPECT_TRUE(IsDayFileName("2026-12-24.trace"));
  // Each name breaks the pattern in its own way: another extension, a one-digit day, a letter in
  // the year, underscores for hyphens, no date, and a character after the extension.
  for (const char* name : {"2026-12-24.trc", "2026-12-2.trace", "x026-12-24.trace",
                           "2026_12_24.trace", "ch01.trace", "2026-12-24.trace~"}) {
    EXPECT_FALSE(IsDayFileName(name)) << name;
  }
}

// A folder of day files is one trunk: its latest day is followed, and the next day's file, once
// it appears, goes on with the call numbers; the day before is read to its end first.
TEST(Follower, DailyFolderGoesOnInTheNextDaysFile) {
  Followed f;
  f.files.Folder("/r/ch01");
  f.files.Append("/r/ch01/2026-12-23.trace", Day("2026-12-23"));
  f.files.Append("/r/ch01/2026-12-24.trace", Day("2026-12-24"));
  // No name is given here, so the trunk takes the last part of its path, "ch01".
  Follower follower(f.board, f.files, f.machine, {{std::nullopt, "/r/ch01"}}, 1);
  EXPECT_TRUE(follower.Rescan().empty());
  EXPECT_THAT(f.Names(), ElementsAre("ch01"));
  EXPECT_EQ(f.State("ch01")["file"], "/r/ch01/2026-12-24.trace");
  EXPECT_EQ(f.State("ch01")["calls"], 1) << "the day before is not read";
  EXPECT_TRUE(f.machine.watched.contains("/r/ch01"));
  EXPECT_TRUE(f.machine.watched.contains("/r/ch01/2026-12-24.trace"));

  // The end of the day, then the next day's file.
  f.files.Append("/r/ch01/2026-12-24.trace", "23:59:00.000000 A0\n");
  // Both the late change of the 24th and the file of the 25th are there before the one report
  // below. A follower that went straight to the newest file would lose the 23:59 seizure.
  f.files.Append("/r/ch01/2026-12-25.trace", Day("2026-12-25"));
  follower.Changed("/r/ch01");
  const json state = f.State("ch01");
  EXPECT_EQ(state["file"], "/r/ch01/2026-12-25.trace");
  // Call 1 is that of the 24th, call 2 begins with the A0 at 23:59:00 and is ended by the next
  // file, and call 3 is the one recorded in that file.
  EXPECT_EQ(state["calls"], 3) << "the call begun at 23:59 ended in the next day's file";
  // Its stable id: the trunk's folder and its seizure on the day it began.
  const json calls = json::parse(f.board.CallsJson("ch01", 0).value());
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1]["id"], "ch01/2026-12-24T23:59:00.000000");
  // The watch moves along with the reading: the finished day is let go and the new file takes its
  // place.
  EXPECT_FALSE(f.machine.watched.contains("/r/ch01/2026-12-24.trace"));
  EXPECT_TRUE(f.machine.watched.contains("/r/ch01/2026-12-25.trace"));
}

// A file that grows is read from where the last read ended; one cut short begins anew.
TEST(Follower, FileIsReadOnFromWhereItWas) {
  Followed f;
  const std::string text(testing::kR2Call);
  // The cut falls at the start of a time, with 4 changes before it and 9 from it on.
  const std::size_t half = text.find("14:59:09");
  f.files.Append("/r/t.trace", text.substr(0, half));
  Follower follower(f.board, f.files, f.machine, {{"east", "/r/t.trace"}}, 1);
  follower.Rescan();
  EXPECT_THAT(f.Names(), ElementsAre("east"));
  EXPECT_EQ(f.State("east")["changes"], 4);
  f.files.Append("/r/t.trace", text.substr(half));
  follower.Changed("/r/t.trace");
  // 4 + 9 = 13. Reading the grown file from its start again would have counted the first 4 twice
  // and given 17.
  EXPECT_EQ(f.State("east")["changes"], 13);
  EXPECT_EQ(f.State("east")["calls"], 1);
  // The file is now shorter than what was already read, which is how a new beginning shows.
  f.files.Replace("/r/t.trace", text.substr(0, half));
  follower.Changed("/r/t.trace");
  // The trunk's count is kept across the new start: 13 + 4 = 17.
  EXPECT_EQ(f.State("east")["changes"], 17) << "the file written anew is read from its start";
}

// Any other folder holds trunks, named by their entries (after a given name); a trunk that goes
// is dropped at the next look, one that comes is added; a missing path is a problem until it
// comes.
TEST(Follower, FolderOfTrunksAndRescans) {
  Followed f;
  f.files.Folder("/span");
  f.files.Folder("/span/ch01");
  f.files.Append("/span/ch01/2026-12-24.trace", Day("2026-12-24"));
  f.files.Append("/span/ch02.trace", Day("2026-12-24"));
  f.files.Append("/span/notes.txt", "not a recording");
  // The given name becomes a prefix, as in "east/ch01", while the path without one gives
  // "missing", its extension dropped. The entry notes.txt makes no trunk.
  Follower follower(f.board, f.files, f.machine,
                    {{"east", "/span"}, {std::nullopt, "/missing.trace"}}, 1);
  follower.Rescan();
  EXPECT_THAT(f.Names(), ElementsAre("east/ch01", "east/ch02", "missing"));
  EXPECT_EQ(f.State("east/ch02")["calls"], 1);
  EXPECT_THAT(f.State("missing")["problem"].get<std::string>(), HasSubstr("no such file"));
  // The path is watched although nothing is there yet, so its coming can be reported.
  EXPECT_TRUE(f.machine.watched.contains("/missing.trace"));

  f.files.Remove("/span/ch02.trace");
  f.files.Folder("/span/ch03");
  f.files.Append("/missing.trace", Day("2026-12-24"));
  follower.Changed("/span");
  follower.Changed("/missing.trace");
  // The order counts here: the trunks that stay keep their places and the new one goes to the end,
  // even though it belongs to the first path.
  EXPECT_THAT(f.Names(), ElementsAre("east/ch01", "missing", "east/ch03"));
  // An empty folder is already a trunk, listed with a problem until it has a recording.
  EXPECT_THAT(f.State("east/ch03")["problem"].get<std::string>(), HasSubstr("no recording yet"));
  EXPECT_TRUE(f.State("missing")["problem"].is_null());
  EXPECT_EQ(f.State("missing")["calls"], 1);
}

// Both paths end in ch01 and neither has a given name to tell them apart. Rescan returns the name
// that clashed, and the board holds it once.
TEST(Follower, TwoTrunksOfOneNameAreReported) {
  Followed f;
  f.files.Folder("/a/ch01");
  f.files.Folder("/b/ch01");
  Follower follower(f.board, f.files, f.machine,
                    {{std::nullopt, "/a/ch01"}, {std::nullopt, "/b/ch01"}}, 1);
  EXPECT_THAT(follower.Rescan(), ElementsAre("ch01"));
  EXPECT_THAT(f.Names(), ElementsAre("ch01"));
}

// The run: its trunks found, the changes the machine reports read, SIGHUP's look again, and the
// end on a stop with status 0; bad settings get one line and status 2.
TEST(ServeRun, FollowsWhatTheMachineReportsUntilItsStop) {
  MemoryFollowedFiles files;
  ScriptedServeMachine machine;
  files.Folder("/r");
  files.Folder("/r/ch01");
  // Only the first 90 bytes are there at the start, cut by count with no regard to lines; the
  // first step of the script brings the rest.
  files.Append("/r/ch01/2026-12-24.trace", Day("2026-12-24").substr(0, 90));
  machine.script.push_back({ServeMachine::Woken::kChanged, {"/r/ch01/2026-12-24.trace"}, [&] {
                              files.Append("/r/ch01/2026-12-24.trace",
                                           Day("2026-12-24").substr(90));
                            }});
  // This wake names no path, so ch02 can be found only by looking through the followed folder
  // again.
  machine.script.push_back({ServeMachine::Woken::kReread, {}, [&] { files.Folder("/r/ch02"); }});
  int port = 0;
  ServeOptions options;
  // Port 0 lets the system choose a free one, so the test cannot collide with a service already
  // running. The callback tells which it was, and port stays 0 if it is never called.
  options.listen = "127.0.0.1:0";
  options.system = 1;
  options.paths = {"/r"};
  MemoryOutput errors;
  EXPECT_EQ(ServeRun(options, files, machine, errors, "<p>", [&](int p) { port = p; }),
            kServeExitDone);
  EXPECT_GT(port, 0);
  // One trunk, because the line counts those found at the start, before ch02 came.
  EXPECT_THAT(errors.bytes(), HasSubstr("following 1 trunk on http://127.0.0.1:"));
  // An empty script shows that the run went through both wakes and did not end early.
  EXPECT_TRUE(machine.script.empty());
  EXPECT_TRUE(machine.watched.contains("/r/ch02")) << "the look again found ch02";
}

TEST(ServeRun, BadSettingsGetOneLineAndStatusTwo) {
  struct Case {
    ServeOptions options;
    std::string message;
  };
  // Starts from options with a path to follow, so that each case is refused for the one setting it
  // changes.
  auto with = [](auto change) {
    ServeOptions options;
    options.paths = {"/r"};
    change(options);
    return options;
  };
  const Case cases[] = {
      {with([](ServeOptions& o) { o.paths.clear(); }), "give the recordings to follow"},
      {with([](ServeOptions& o) { o.listen = "localhost"; }), "--listen localhost: give"},
      {with([](ServeOptions& o) { o.listen = "[::1:80"; }), "--listen [::1:80"},
      {with([](ServeOptions& o) { o.listen = ":80"; }), "--listen :80"},
      {with([](ServeOptions& o) { o.limits = {"glitch=abc"}; }), "glitch"},
      {with([](ServeOptions& o) { o.limits = {"break-min=200ms"}; }), "break-min"},
      {with([](ServeOptions& o) { o.names = {"east"}; }), "--name east: give NAME=PATH"},
      {with([](ServeOptions& o) { o.names = {"/east=/r"}; }), "neither starts nor ends with /"},
      {with([](ServeOptions& o) { o.names = {"ea\tst=/r"}; }), "printable"},
  };
  // Fresh doubles for each case keep the count of lines below to that case's own message.
  for (const Case& c : cases) {
    MemoryFollowedFiles files;
    ScriptedServeMachine machine;
    MemoryOutput errors;
    EXPECT_EQ(ServeRun(c.options, files, machine, errors, ""), kServeExitBadUsage) << c.message;
    EXPECT_THAT(errors.bytes(), HasSubstr(c.message));
    EXPECT_EQ(std::count(errors.bytes().begin(), errors.bytes().end(), '\n'), 1) << errors.bytes();
  }
}

// An IPv6 host needs brackets, which are not part of the host returned: without them "::1:80" does
// not tell where the address ends and the port begins. Port 0 is accepted, while 65536 is one more
// than 16 bits can hold.
TEST(ParseListenAddress, HostAndPort) {
  EXPECT_EQ(ParseListenAddress("127.0.0.1:9750")->host, "127.0.0.1");
  EXPECT_EQ(ParseListenAddress("127.0.0.1:9750")->port, 9750);
  EXPECT_EQ(ParseListenAddress("[::1]:80")->host, "::1");
  EXPECT_EQ(ParseListenAddress("localhost:0")->port, 0);
  for (const char* bad :
       {"", "9750", ":9750", "::1:80", "[::1]", "h:", "h:65536", "h:-1", "h:80x", "[]:80"}) {
    EXPECT_FALSE(ParseListenAddress(bad)) << bad;
  }
}

}  // namespace
}  // namespace veltrano::serve
