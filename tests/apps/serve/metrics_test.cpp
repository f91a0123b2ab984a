// SPDX-License-Identifier: GPL-3.0-or-later
// The exposition put together from the groups' kept lines: after any sequence of changes and
// scrapes it is the text a fresh exposition of the same series gives, and it is well formed
// (each family's HELP and TYPE once, its samples after them and together).
#include "apps/serve/metrics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "engine/limits.h"

namespace veltrano::serve {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The family a sample line belongs to: its name without a histogram's _bucket, _sum, _count.
std::string FamilyOfSample(const std::string& line, const std::set<std::string>& families) {
  const std::string name = line.substr(0, line.find_first_of("{ "));
  if (families.contains(name)) return name;
  for (const std::string suffix : {"_bucket", "_sum", "_count"}) {
    if (name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
  }
  return name;
}

// Each family's HELP and TYPE once, each sample under its own family's TYPE, no family's
// samples split by another's.
void ExpectWellFormed(const std::string& text) {
  std::set<std::string> typed;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("# TYPE ")) {
      const std::string name = line.substr(7, line.find(' ', 7) - 7);
      EXPECT_TRUE(typed.insert(name).second) << "TYPE twice: " << name;
    }
  }
  std::string current;
  std::set<std::string> done;
  std::istringstream again(text);
  for (std::string line; std::getline(again, line);) {
    if (line.starts_with("# HELP ")) {
      const std::string name = line.substr(7, line.find(' ', 7) - 7);
      EXPECT_FALSE(done.contains(name)) << "HELP twice: " << name;
      if (!current.empty()) done.insert(current);
      current = name;
    } else if (!line.starts_with("#")) {
      EXPECT_EQ(FamilyOfSample(line, typed), current) << line;
    }
  }
}

using Step = std::function<void(TrunkMetrics&, TrunkMetrics&, SpanMetrics&)>;

// The same series made in two sets of metrics: one scraped after every step, the other only at
// the end; their expositions are the same text.
void ExpectSameAsFresh(const std::vector<Step>& steps) {
  Metrics scraped{analysis::Limits()};
  auto a = scraped.Add("ch01");
  auto b = scraped.Add("ch02");
  auto span = scraped.AddSpan("east");
  Metrics fresh{analysis::Limits()};
  auto fa = fresh.Add("ch01");
  auto fb = fresh.Add("ch02");
  auto fspan = fresh.AddSpan("east");
  for (const Step& step : steps) {
    scraped.Current();
    step(*a, *b, *span);
    step(*fa, *fb, *fspan);
  }
  EXPECT_EQ(scraped.Text(), fresh.Text());
  ExpectWellFormed(scraped.Text());
  // Any stretch of it, as a range of the answer asks for one.
  const auto exposition = scraped.Current();
  const std::string whole = exposition->Text();
  ASSERT_EQ(whole.size(), exposition->size());
  for (const auto& [offset, length] : std::vector<std::pair<std::size_t, std::size_t>>{
           {0, 1}, {1, 40}, {300, 2000}, {whole.size() - 7, 7}, {whole.size() / 2, 0}}) {
    std::string part;
    exposition->Write(offset, length, [&](std::string_view piece) {
      part += piece;
      return true;
    });
    EXPECT_EQ(part, whole.substr(offset, length)) << offset << "+" << length;
  }
}

TEST(Metrics, ExpositionAfterChangesIsTheFreshOne) {
  analysis::Call answered;
  answered.seizure_ack = 150'000;
  answered.start = 1'000'000;
  answered.answer = 9'000'000;
  answered.end = 70'000'000;
  ExpectSameAsFresh({
      [](TrunkMetrics& a, TrunkMetrics&, SpanMetrics&) {
        a.Change(10, analysis::Phase::kSeizure, 1798124401.6);
      },
      [](TrunkMetrics& a, TrunkMetrics&, SpanMetrics&) { a.Metering(2); },
      [](TrunkMetrics&, TrunkMetrics& b, SpanMetrics&) {
        b.Finding(analysis::FindingKind::kGlitch);
      },
      [&](TrunkMetrics& a, TrunkMetrics&, SpanMetrics&) { a.CallEnded(answered); },
      [](TrunkMetrics&, TrunkMetrics&, SpanMetrics& span) {
        span.Alarm(2, e1::Direction::kForward, true);
        span.PacketsLost(e1::Direction::kBackward, 3);
      },
      [](TrunkMetrics& a, TrunkMetrics& b, SpanMetrics& span) {
        a.Change(2, analysis::Phase::kIdle, 1798124500);
        b.Change(10, analysis::Phase::kSeizure, 1798124501);
        span.ClearAlarms();
      },
  });
}

TEST(Metrics, OnlyWhatChangedIsWrittenAgainAndWhatLeftGoes) {
  Metrics metrics{analysis::Limits()};
  auto a = metrics.Add("ch01");
  auto b = metrics.Add("ch02");
  const auto before = metrics.Current();
  EXPECT_EQ(metrics.Current(), before);  // no change: the same text, not made again
  b->Change(10, analysis::Phase::kSeizure, 1798124401);
  const std::string after = metrics.Text();
  EXPECT_THAT(after, HasSubstr("veltrano_phase{phase=\"seizure\",trunk=\"ch02\"} 1\n"));
  EXPECT_THAT(after, HasSubstr("veltrano_phase{phase=\"seizure\",trunk=\"ch01\"} 0\n"));
  EXPECT_THAT(after, HasSubstr("veltrano_changes_total{trunk=\"ch02\"} 1\n"));
  // The trunks in the order they came, within each family.
  EXPECT_LT(after.find("veltrano_line_code{trunk=\"ch01\"}"),
            after.find("veltrano_line_code{trunk=\"ch02\"}"));
  metrics.Remove(*a);
  const std::string gone = metrics.Text();
  EXPECT_THAT(gone, Not(HasSubstr("ch01")));
  EXPECT_THAT(gone, HasSubstr("veltrano_line_code{trunk=\"ch02\"} 10\n"));
  ExpectWellFormed(gone);
  // No trunk and no span: the families without series are left out, the limits stay.
  metrics.Remove(*b);
  const std::string empty = metrics.Text();
  EXPECT_THAT(empty, Not(HasSubstr("veltrano_line_code")));
  EXPECT_THAT(empty, HasSubstr("# TYPE veltrano_limit_seconds gauge\n"));
  ExpectWellFormed(empty);
}

}  // namespace
}  // namespace veltrano::serve
