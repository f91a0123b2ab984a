// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/live_trunk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/serve/board.h"
#include "formats/log_record.h"
#include "serve_fixture.h"

namespace veltrano::serve {
namespace {

using json = nlohmann::ordered_json;
using ::testing::HasSubstr;
using testing::kR2Call;

// The trunk's events as the analyzer writes its objects: the "trunk" taken out again.
std::vector<std::string> AnalyzerObjects(EventHub& hub) {
  std::vector<std::string> lines;
  for (const Event& event : hub.After(0, std::chrono::milliseconds(0)).events) {
    if (event.type == "state") continue;
    json object = json::parse(event.data);
    EXPECT_EQ(object.at("trunk"), "ch01") << event.data;
    object.erase("trunk");
    lines.push_back(object.dump());
  }
  return lines;
}

struct Followed {
  Board board{analysis::Limits(), testing::UtcSeconds};
  LiveTrunk& trunk = board.Add("ch01", "/var/lib/veltrano/ch01", 1);
};

// However the text arrives, in one piece, line by line or byte by byte, the trunk's events are
// the analyzer's objects of the whole recording, in its order.
TEST(LiveTrunk, EventsAreTheAnalyzersObjectsHoweverTheTextArrives) {
  const std::vector<std::string> expected = testing::AnalyzerLines(std::string(kR2Call));
  ASSERT_EQ(expected.size(), 14u);  // 13 changes and the call
  for (const std::size_t piece :
       {kR2Call.size(), std::size_t{19}, std::size_t{7}, std::size_t{1}}) {
    Followed f;
    f.trunk.BeginFile("2026-12-24.trace");
    for (std::size_t at = 0; at < kR2Call.size(); at += piece)
      f.trunk.Take(kR2Call.substr(at, piece));
    EXPECT_EQ(AnalyzerObjects(f.board.events()), expected) << "pieces of " << piece;
  }
}

TEST(LiveTrunk, StateFollowsTheLineChangeByChange) {
  Followed f;
  f.trunk.BeginFile("2026-12-24.trace");
  json state = f.trunk.State();
  EXPECT_TRUE(state["code"].is_null());
  EXPECT_EQ(state["phase"], "unknown");

  const std::string text(kR2Call);
  auto upto = [&](std::string_view line) { return text.find(line) + line.size() + 1; };
  std::size_t done = 0;
  auto take_to = [&](std::string_view line) {
    f.trunk.Take(std::string_view(text).substr(done, upto(line) - done));
    done = upto(line);
    return f.trunk.State();
  };

  state = take_to("14:58:46.000000 20");
  EXPECT_EQ(state["code"], 2);
  EXPECT_EQ(state["meaning"], "IDLE / RELEASE GUARD");
  EXPECT_EQ(state["code_line"], "           1-0   1-0       IDLE / RELEASE GUARD");
  EXPECT_EQ(state["bits"],
            json({{"forward_a", 1}, {"forward_b", 0}, {"backward_a", 1}, {"backward_b", 0}}));
  EXPECT_EQ(state["phase"], "idle");
  EXPECT_TRUE(state["call"].is_null());
  EXPECT_EQ(state["last_change"], "2026-12-24T14:58:46.000000");

  state = take_to("14:58:49.000000 A0");
  EXPECT_EQ(state["phase"], "seizure");
  EXPECT_EQ(state["call"]["number"], 1);
  EXPECT_EQ(state["calls_today"], 1);

  state = take_to("14:59:24.650000 80");
  EXPECT_EQ(state["phase"], "metering");
  EXPECT_EQ(state["call"]["answered"], true);
  EXPECT_EQ(state["call"]["metering_pulses"], 2);
  EXPECT_DOUBLE_EQ(state["call"]["duration_ms"].get<double>(), 35'650.0);

  state = take_to("15:00:01.600000 20");
  EXPECT_EQ(state["phase"], "idle");
  EXPECT_TRUE(state["call"].is_null());
  EXPECT_EQ(state["changes_today"], 13);
  EXPECT_EQ(state["calls"], 1);
  EXPECT_TRUE(state["last_finding"].is_null());

  const json calls = f.trunk.CallsSince(0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["number"], 1);
  EXPECT_EQ(calls[0]["metering_pulses"], 3);
  EXPECT_EQ(calls[0]["answered"], true);
  EXPECT_EQ(f.trunk.CallsSince(1).size(), 0u);
  // The stable id of the call, from its trunk (the recording's path names it here) and its
  // seizure: as veltrano-analyze gives the same call.
  EXPECT_EQ(calls[0]["id"], "2026-12-24/2026-12-24T14:58:49.000000");
}

// The files of a recording made a day at a time are one course of the line: the calls of the
// next day's file are numbered on, and the day's counts begin again.
TEST(LiveTrunk, NextDaysFileGoesOnWithTheCallNumbers) {
  Followed f;
  f.trunk.BeginFile("2026-12-24.trace");
  f.trunk.Take(kR2Call);
  std::string next(kR2Call);
  next.replace(next.find("2026-12-24"), 10, "2026-12-25");
  f.trunk.BeginFile("2026-12-25.trace");
  f.trunk.Take(next);
  const json state = f.trunk.State();
  EXPECT_EQ(state["file"], "2026-12-25.trace");
  EXPECT_EQ(state["calls"], 2);
  EXPECT_EQ(state["calls_today"], 1);
  EXPECT_EQ(state["changes_today"], 13);
  const json calls = f.trunk.CallsSince(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["number"], 2);
  EXPECT_EQ(calls[0]["start"], "2026-12-25T14:58:49.000000");
}

// A recording whose recorder has written its header and no event yet is no fault: the trunk
// waits for its first change.
TEST(LiveTrunk, RecordingWithoutAnEventYetWaits) {
  Followed f;
  f.trunk.BeginFile("2026-12-24.trace");
  f.trunk.Take("# veltrano recording\n# port demo\n# date 2026-12-24\n");
  EXPECT_TRUE(f.trunk.State()["problem"].is_null()) << f.trunk.State().dump();
  f.trunk.Take("10:00:00.000000 A0\n");
  EXPECT_EQ(f.trunk.State()["code"], 10);
}

// A fault of the input is the trunk's problem, shown in its state, and stops it until its next
// file; what came before stays.
TEST(LiveTrunk, MalformedLineStopsTheTrunkWithItsProblem) {
  struct Case {
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"# veltrano recording\n14:58:46.000000 20\n14:58:47 XYZ\n", "line 3"},
      {"# veltrano recording\n14:58:46.000000 20\n" + std::string(70'000, '1'), "longer than"},
  };
  for (const Case& c : cases) {
    Followed f;
    f.trunk.BeginFile("bad.trace");
    f.trunk.Take(c.text);
    const json state = f.trunk.State();
    ASSERT_TRUE(state["problem"].is_string()) << c.problem;
    EXPECT_THAT(state["problem"].get<std::string>(), HasSubstr(c.problem));
    EXPECT_EQ(state["code"], 2);
    f.trunk.Take("14:59:00.000000 A0\n");
    EXPECT_EQ(f.trunk.State()["code"], 2) << "a stopped trunk takes nothing more";
    f.trunk.BeginFile("next.trace");
    f.trunk.Take("# veltrano recording\n15:00:00.000000 A0\n");
    EXPECT_TRUE(f.trunk.State()["problem"].is_null());
    EXPECT_EQ(f.trunk.State()["code"], 10);
  }
}

// A recording without its system given is refused by the analysis' own words; a log file of the
// monitor names its system in its headings, which may arrive in pieces.
TEST(LiveTrunk, InputIsRecognisedAsTheAnalyzerDoes) {
  Board board{analysis::Limits(), testing::UtcSeconds};
  LiveTrunk& unknown = board.Add("r", "r.trace", std::nullopt);
  unknown.BeginFile("r.trace");
  unknown.Take(kR2Call);
  EXPECT_THAT(unknown.State()["problem"].get<std::string>(), HasSubstr("--system"));

  LiveTrunk& log = board.Add("log", "RUN1.TXT", std::nullopt);
  log.BeginFile("RUN1.TXT");
  const std::string headings = std::string(kHeading1) + "\r\n" + std::string(kHeading2) + "\r\n" +
                               std::string(kHeading3) + std::string(Title(1)) + "\r\n\r\n";
  log.Take(headings.substr(0, 50));
  EXPECT_TRUE(log.State()["problem"].is_null());
  log.Take(headings.substr(50));
  log.Take("10:00:00    0.00000           1-0   1-0       IDLE / RELEASE GUARD\r\n");
  const json state = log.State();
  EXPECT_TRUE(state["problem"].is_null()) << state.dump();
  EXPECT_EQ(state["system"], 1);
  EXPECT_EQ(state["phase"], "idle");
}

TEST(LiveTrunk, DiagramIsTheAnalyzersPictureOfTheCall) {
  Followed f;
  EXPECT_FALSE(f.trunk.DiagramSvg());
  f.trunk.BeginFile("2026-12-24.trace");
  const std::string text(kR2Call);
  f.trunk.Take(text.substr(0, text.find("14:59:09.500000")));
  const std::optional<std::string> growing = f.trunk.DiagramSvg();
  ASSERT_TRUE(growing);
  EXPECT_THAT(*growing, HasSubstr("<svg"));
  f.trunk.Take(text.substr(text.find("14:59:09.500000")));
  const std::optional<std::string> whole = f.trunk.DiagramSvg();
  ASSERT_TRUE(whole);
  EXPECT_GT(whole->size(), growing->size());
}

TEST(LiveTrunk, MetricsCountTheTrunk) {
  Followed f;
  f.trunk.BeginFile("2026-12-24.trace");
  f.trunk.Take(kR2Call);
  const std::string text = f.board.MetricsText();
  for (const std::string line : {
           R"(veltrano_changes_total{trunk="ch01"} 13)",
           R"(veltrano_calls_total{outcome="answered",trunk="ch01"} 1)",
           R"(veltrano_calls_total{outcome="not_answered",trunk="ch01"} 0)",
           R"(veltrano_metering_pulses_total{trunk="ch01"} 3)",
           R"(veltrano_line_code{trunk="ch01"} 2)",
           R"(veltrano_phase{phase="idle",trunk="ch01"} 1)",
           R"(veltrano_phase{phase="seizure",trunk="ch01"} 0)",
           R"(veltrano_seizure_ack_seconds_count{trunk="ch01"} 1)",
           R"(veltrano_seizure_ack_seconds_bucket{trunk="ch01",le="0.2"} 1)",
           R"(veltrano_seizure_ack_seconds_bucket{trunk="ch01",le="0.1"} 0)",
           R"(veltrano_findings_total{kind="glitch",trunk="ch01"} 0)",
           R"(veltrano_limit_seconds{name="seizure-ack"})",
       }) {
    EXPECT_THAT(text, HasSubstr(line));
  }
  // The last change, 15:00:01.6 on 2026-12-24 (taken as UTC here).
  EXPECT_THAT(text,
              HasSubstr("veltrano_last_change_timestamp_seconds{trunk=\"ch01\"} 1798124401.6"));
  // The exposition is made again after every change, and only then.
  f.trunk.Take("15:01:00.000000 A0\n");
  EXPECT_THAT(f.board.MetricsText(), HasSubstr(R"(veltrano_changes_total{trunk="ch01"} 14)"));
  EXPECT_THAT(f.board.MetricsText(),
              HasSubstr(R"(veltrano_phase{phase="seizure",trunk="ch01"} 1)"));
  f.board.Remove("ch01");
  EXPECT_THAT(f.board.MetricsText(), ::testing::Not(HasSubstr("ch01")));
}

// A trunk's name is outside text (a folder's name): each event carries it as its second field,
// and every event, the state and the recent calls are valid JSON whatever the name holds. A name
// that is UTF-8 stands as it is; one that is not is carried as NameText quotes it.
TEST(LiveTrunk, EventsCarryTheTrunkAndStayJsonWhateverItsName) {
  struct Case {
    std::string name;
    std::string carried;
  };
  const Case kCases[] = {
      {"ch01", "ch01"},
      {"say \"hi\" \\ to\ttrunk", "say \"hi\" \\ to\ttrunk"},
      {"caf\xE9 \"x\"", "\"caf\\xE9 \\\"x\\\"\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Board board{analysis::Limits(), testing::UtcSeconds};
    LiveTrunk& trunk = board.Add(c.name, "/var/lib/veltrano/x", 1);
    trunk.BeginFile("2026-12-24.trace");
    trunk.Take(kR2Call);
    const std::vector<Event> events = board.events().After(0, std::chrono::milliseconds(0)).events;
    ASSERT_EQ(events.size(), 14u);  // 13 changes and the call
    for (const Event& event : events) {
      SCOPED_TRACE(event.data);
      const json object = json::parse(event.data);  // throws when it is not JSON
      ASSERT_GE(object.size(), 2u);
      EXPECT_EQ(object.begin().key(), "type");
      EXPECT_EQ(object.begin().value(), event.type);
      EXPECT_EQ(std::next(object.begin()).key(), "trunk");
      EXPECT_EQ(std::next(object.begin()).value(), c.carried);
    }
    const json calls = json::parse(board.CallsJson(c.name, 0).value());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["trunk"], c.carried);
    EXPECT_EQ(json::parse(board.TrunkJson(c.name).value())["trunk"], c.carried);
  }
}

}  // namespace
}  // namespace veltrano::serve
