// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/source_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/settings_error.h"
#include "sources/port_setting.h"
#include "sources/span_setting.h"

namespace veltrano {
namespace {

using testing::HasSubstr;

std::string ReadSourceFile(const std::string& path) {
  std::ifstream file(std::string(VELTRANO_SOURCE_DIR) + "/" + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> RowNames(SourcePrograms program) {
  std::vector<std::string> names;
  for (const SourceRow* row : SourceRows()) {
    if ((row->programs & program) != 0) names.emplace_back(row->name);
  }
  return names;
}

// The word list of the completion's catch-all case: the first -W '...' after the comment that
// says it is the registry's.
std::vector<std::string> CompletedSources(const std::string& script) {
  const std::size_t mark = script.find("in the order of their registry");
  if (mark == std::string::npos) return {};
  const std::size_t open = script.find("-W '", mark);
  const std::size_t close = script.find('\'', open + 4);
  return Words(script.substr(open + 4, close - open - 4));
}

// Each row's example is a value it selects, parses without a fault and opens as its own: a row
// whose parser gives another row's setting, or whose prefix another row takes first, fails here.
TEST(SourceRegistryTest, EveryRowSelectsParsesAndHoldsItsExample) {
  for (const SourceRow* row : SourceRows()) {
    SCOPED_TRACE(std::string(row->name));
    ASSERT_FALSE(row->example.empty());
    EXPECT_EQ(FindSourceRow(row->example), row);
    const PortSetting setting = ParsePortSetting(row->example);
    EXPECT_TRUE(row->holds(setting));
    ASSERT_NE(RowOfSetting(setting), nullptr);
    // Rows that give the same setting type share their opener.
    EXPECT_EQ(RowOfSetting(setting)->open, row->open);
    EXPECT_FALSE(row->help.empty());
    EXPECT_FALSE(row->Usage().empty());
  }
}

TEST(SourceRegistryTest, NamesAreDistinctAndNoPrefixHidesALaterRow) {
  const auto rows = SourceRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      EXPECT_NE(rows[i]->name, rows[j]->name);
      EXPECT_FALSE(rows[i]->Selects(rows[j]->example))
          << rows[i]->name << " takes " << rows[j]->example;
    }
  }
}

// The refusal of an unknown value lists every source that is not a span, in the registry's
// order.
TEST(SourceRegistryTest, UnknownValueListsTheSources) {
  try {
    ParsePortSetting("lpt1");
    FAIL() << "lpt1 was taken";
  } catch (const SettingsError& error) {
    std::string expected = "VELTRANO_PORT=lpt1: unknown port; use ";
    for (const SourceRow* row : SourceRows()) {
      if (!row->form.empty()) {
        EXPECT_THAT(error.what(), HasSubstr(std::string(row->form)));
      }
    }
    EXPECT_THAT(error.what(), testing::StartsWith(expected));
  }
  EXPECT_EQ(FindSourceRow("lpt1"), nullptr);
  EXPECT_EQ(RowOfSetting(PortSetting()), nullptr);
}

TEST(SourceRegistryTest, UsagesOfAProgramJoinItsRows) {
  EXPECT_EQ(SourceUsages(kAnalysisSource, true),
            "e1raw:FORWARD,BACKWARD[,start=T] or satop:FILE[,fwd=PORT,bwd=PORT]");
  EXPECT_EQ(SourceUsages(kAnalysisSource, false), "");
  const std::string recorder = SourceUsages(kRecorderSource, false);
  EXPECT_THAT(recorder, testing::StartsWith("parport (the default), parport:/dev/parportN, "));
  EXPECT_THAT(recorder, testing::Not(HasSubstr("e1raw")));
}

// The bash completions offer exactly the registry's sources of their program, and each source's
// options after its value.
TEST(SourceRegistryTest, CompletionsOfferTheRegistrysSourcesAndOptions) {
  const struct {
    const char* script;
    SourcePrograms program;
  } programs[] = {{"contrib/bash-completion/veltrano-record", kRecorderSource},
                  {"contrib/bash-completion/veltrano-analyze", kAnalysisSource}};
  for (const auto& program : programs) {
    SCOPED_TRACE(program.script);
    const std::string script = ReadSourceFile(program.script);
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(CompletedSources(script), RowNames(program.program));
    for (const SourceRow* row : SourceRows()) {
      if ((row->programs & program.program) == 0 || row->options.empty()) continue;
      EXPECT_THAT(script, HasSubstr("-W '" + std::string(row->options) + "'")) << row->name;
    }
  }
}

// Each man page names every source its program takes, in bold as the pages write a value.
TEST(SourceRegistryTest, ManPagesNameTheRegistrysSources) {
  const struct {
    const char* page;
    SourcePrograms program;
  } pages[] = {{"man/veltrano.1.md", kMonitorSource},
               {"man/veltrano-record.1.md", kRecorderSource},
               {"man/veltrano-analyze.1.md", kAnalysisSource}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.page);
    const std::string text = ReadSourceFile(page.page);
    ASSERT_FALSE(text.empty());
    for (const std::string& name : RowNames(page.program)) {
      EXPECT_THAT(text, HasSubstr("**" + name + "**")) << name;
    }
  }
}

// And the other way: every value the monitor's page lists under VELTRANO_PORT, one an item, is
// a source of the registry.
TEST(SourceRegistryTest, TheMonitorsPageListsNoSourceBesidesTheRegistrys) {
  const std::string text = ReadSourceFile("man/veltrano.1.md");
  const std::size_t begin = text.find("\n**VELTRANO_PORT**");
  ASSERT_NE(begin, std::string::npos) << "no VELTRANO_PORT in man/veltrano.1.md";
  const std::size_t end = text.find("\n**VELTRANO_", begin + 1);
  std::istringstream section(text.substr(begin, end - begin));
  const std::vector<std::string> names = RowNames(kMonitorSource);
  int items = 0;
  for (std::string line; std::getline(section, line);) {
    if (!line.starts_with("    **") || line.starts_with("     ")) continue;
    const std::size_t close = line.find("**", 6);
    const std::string name = line.substr(6, close - 6);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    ++items;
  }
  EXPECT_GT(items, 0);
}

}  // namespace
}  // namespace veltrano
