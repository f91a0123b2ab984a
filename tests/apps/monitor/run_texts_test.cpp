// SPDX-License-Identifier: GPL-3.0-or-later
// The menu and question texts of the run that name the systems and the log path.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "apps/monitor/texts.h"

namespace veltrano {
namespace {

TEST(RunTexts, MenuLinesLineUp) {
  for (std::string_view line : {kMenuLine1, kMenuLine2, kMenuQuestion}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.substr(51, 2), "- ");  // column 52
  }
  // The system names begin in column 27 (the first line's Cyrillic bytes are one column each).
  EXPECT_EQ(kMenuLine1.substr(26, 24), "R2_DIGITAL_INTNAT / PABX");
  EXPECT_EQ(kMenuLine2.substr(26), "CL, OCL (2bit)           - 2;");
  EXPECT_EQ(kMenuQuestion.substr(26), "TCL (2bit)               - 3. ");
  EXPECT_EQ(kMenuLine2.substr(0, 26), std::string(26, ' '));
  EXPECT_EQ(kMenuQuestion.substr(0, 26), std::string(26, ' '));
}

TEST(RunTexts, CodePage866Bytes) {
  // Введите имя файла записи данных (C:\DECODE\*.TXT) :
  EXPECT_EQ(kFileNameQuestion,
            "\x82\xA2\xA5\xA4\xA8\xE2\xA5 \xA8\xAC\xEF \xE4\xA0\xA9\xAB\xA0 \xA7\xA0\xAF\xA8\xE1"
            "\xA8 \xA4\xA0\xAD\xAD\xEB\xE5 (C:\\DECODE\\*.TXT) :");
  // Введите тип сигнализации:
  EXPECT_EQ(kMenuLine1.substr(0, 26),
            "\x82\xA2\xA5\xA4\xA8\xE2\xA5 \xE2\xA8\xAF \xE1\xA8\xA3\xAD\xA0\xAB\xA8\xA7\xA0\xE6"
            "\xA8\xA8: ");
  EXPECT_EQ(kInvalidMenuReply.size(), 31u);
  EXPECT_EQ(kAnyKeyEndsNotice.size(), 45u);
  EXPECT_EQ(kClosingLine.size(), 20u);
  EXPECT_EQ(kLogFolder, "C:\\DECODE\\");
  EXPECT_EQ(kLogExtension, ".TXT");
}

}  // namespace
}  // namespace veltrano
