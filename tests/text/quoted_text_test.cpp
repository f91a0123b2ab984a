// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/process/settings_error.h"

namespace veltrano {
namespace {

// Each row gives a text and its two forms. QuotedText puts quotes around every row, while
// ShownText leaves a plain one bare and gives the quoted form for an empty, escaped or cut text. A
// space alone does not call for quotes, as "a b" shows.
TEST(QuotedTextTest, EscapesWhatCouldDriveATerminalAndCutsLongText) {
  struct Case {
    std::string text;
    std::string quoted;
    std::string shown;
  };
  // The limit counts bytes, not characters: exactly kQuotedTextLimit bytes stand whole, and one
  // more brings "..." after the closing quote. In the last row limit - 1 letters and a two-byte
  // character make limit + 1 bytes, so that character is dropped whole.
  const std::string limit(kQuotedTextLimit, 'a');
  const Case kCases[] = {
      {"plain/path.trc", "\"plain/path.trc\"", "plain/path.trc"},
      {"", "\"\"", "\"\""},
      {"a b", "\"a b\"", "a b"},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\"", "\"say \\\"hi\\\"\\\\\""},
      {"\x1B[2J\x07\x7F", "\"\\x1B[2J\\x07\\x7F\"", "\"\\x1B[2J\\x07\\x7F\""},
      {"\xC2\x9B\xC2\x9D", "\"\\xC2\\x9B\\xC2\\x9D\"", "\"\\xC2\\x9B\\xC2\\x9D\""},  // C1
      {"\xC2\xA0\xD0\x96\xE2\x82\xAC\xF0\x9F\x93\x9E",
       "\"\xC2\xA0\xD0\x96\xE2\x82\xAC\xF0\x9F\x93\x9E\"",
       "\xC2\xA0\xD0\x96\xE2\x82\xAC\xF0\x9F\x93\x9E"},     // valid UTF-8 stands
      {"\x80\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE2\x82",  // stray, overlong, surrogate, too big
       "\"\\x80\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80\\xE2\\x82\"",
       "\"\\x80\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80\\xE2\\x82\""},
      {limit, "\"" + limit + "\"", limit},
      {limit + "b", "\"" + limit + "\"...", "\"" + limit + "\"..."},
      // Never cut inside a character.
      {limit.substr(1) + "\xD0\x96", "\"" + limit.substr(1) + "\"...",
       "\"" + limit.substr(1) + "\"..."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QuotedText(c.text), c.quoted);
    EXPECT_EQ(ShownText(c.text), c.shown);
  }
}

// A name is itself while it is UTF-8 (quotes, backslashes and controls are left to each output's
// own escaping), and the whole of it quoted when it is not: long names are never cut, so two
// long names that differ at their end stay two.
TEST(QuotedTextTest, NamesStandAsTheyAreUnlessTheyAreNotUtf8) {
  const std::string long_name(kQuotedTextLimit + 10, 'a');
  struct Case {
    std::string name;
    std::string text;
  };
  const Case kCases[] = {
      {"demo", "demo"},
      {"say \"hi\"\\\n", "say \"hi\"\\\n"},
      {"\xD0\x96", "\xD0\x96"},
      {"caf\xE9", "\"caf\\xE9\""},
      {"a\"\xFF", "\"a\\\"\\xFF\""},
      {long_name + "\xFF", "\"" + long_name + "\\xFF\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NameText(c.name), c.text);
  }
}

TEST(QuotedTextTest, SettingValuesAreShownTheSameWay) {
  EXPECT_EQ(SettingText("VELTRANO_PORT", "replay:run.trc"), "VELTRANO_PORT=replay:run.trc");
  // Only the value is quoted and escaped; the name and the equals sign stay outside.
  EXPECT_EQ(SettingText("VELTRANO_PORT", "replay:\x1B]0;x\x07"),
            "VELTRANO_PORT=\"replay:\\x1B]0;x\\x07\"");
}

}  // namespace
}  // namespace veltrano
