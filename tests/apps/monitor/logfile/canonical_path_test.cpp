// SPDX-License-Identifier: GPL-3.0-or-later
// The canonical form of log paths: one table of paths and what they become.
#include "apps/monitor/logfile/canonical_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veltrano {
namespace {

struct Case {
  std::string path;
  std::optional<std::string> canonical;  // nothing: "Bad file name"
};

constexpr char kFolder[] = "C:\\DECODE\\";
constexpr char kExtension[] = ".TXT";

// The log path of a reply, as the run joins it.
std::string LogPath(const std::string& reply) { return kFolder + reply + kExtension; }

std::vector<Case> Cases() {
  const std::optional<std::string> kInvalid;
  std::vector<Case> cases = {
      // The reply alone.
      {LogPath("run1"), "C:\\DECODE\\RUN1.TXT"},
      {LogPath("abcdefgh"), "C:\\DECODE\\ABCDEFGH.TXT"},
      {LogPath("abcdefghi"), kInvalid},  // the ninth character began an extension before ".TXT"
      {LogPath("run.1"), kInvalid},      // a second "."
      {LogPath("run1."), kInvalid},
      {LogPath("aZz09"), "C:\\DECODE\\AZZ09.TXT"},
      {LogPath("r n1"), "C:\\DECODE\\R N1.TXT"},          // a blank is an ordinary character
      {LogPath("!#$%&'()"), "C:\\DECODE\\!#$%&'().TXT"},  // so is every other allowed byte
      {LogPath("-@^_`{}~"), "C:\\DECODE\\-@^_`{}~.TXT"},
      {LogPath("\x7F\xFF"), "C:\\DECODE\\\x7F\xFF.TXT"},
      // Cyrillic letters keep their case: "проба" stays as typed.
      {LogPath("\xAF\xE0\xAE\xA1\xA0"), "C:\\DECODE\\\xAF\xE0\xAE\xA1\xA0.TXT"},
      // Subfolders, with both separators kept as typed.
      {LogPath("old\\run1"), "C:\\DECODE\\OLD\\RUN1.TXT"},
      {LogPath("old/run1"), "C:\\DECODE\\OLD/RUN1.TXT"},
      {LogPath("old.\\run1"), "C:\\DECODE\\OLD\\RUN1.TXT"},  // an empty extension is no extension
      {LogPath("abcdefghij\\run1"), "C:\\DECODE\\ABCDEFGH.IJ\\RUN1.TXT"},
      {LogPath("abcdefghijklmn\\run1"), "C:\\DECODE\\ABCDEFGH.IJK\\RUN1.TXT"},
      {LogPath("a.bcdef\\run1"), "C:\\DECODE\\A.BCD\\RUN1.TXT"},  // further characters dropped
      {LogPath("a.b.c\\run1"), kInvalid},
      {LogPath("abcdefghi.j\\run1"), kInvalid},  // a "." after the ninth character
      {LogPath("run1\\"), kInvalid},             // the last component is ".TXT"
      {LogPath("old\\\\run1"), kInvalid},        // an empty component
      {LogPath("\\run1"), kInvalid},
      {LogPath(".hidden\\run1"), kInvalid},
      {LogPath("...\\run1"), kInvalid},
      // "." and "..".
      {LogPath(".\\run1"), "C:\\DECODE\\RUN1.TXT"},
      {LogPath("..\\run1"), "C:\\RUN1.TXT"},
      {LogPath("../run1"), "C:\\RUN1.TXT"},
      {LogPath("old\\..\\run1"), "C:\\DECODE\\RUN1.TXT"},
      {LogPath("..\\..\\run1"), kInvalid},  // above the root
      {LogPath("a\\..\\..\\..\\run1"), kInvalid},
      {LogPath("..\\..\\decode\\run1"), kInvalid},  // climbing back down does not help
      // The path as a whole.
      {"c:\\decode\\run1.txt", "C:\\DECODE\\RUN1.TXT"},
      {"D:\\DECODE\\RUN1.TXT", kInvalid},
      {"C:RUN1.TXT", kInvalid},
      {"C:\\DECODE\\..", kInvalid},  // the root names no file
  };

  // The limit of 129 characters holds for the canonical path, not for what was typed.
  std::string twelve_folders;
  for (int i = 0; i < 12; ++i) twelve_folders += "abcdefgh\\";
  std::string upper_folders;
  for (int i = 0; i < 12; ++i) upper_folders += "ABCDEFGH\\";
  cases.push_back({LogPath(twelve_folders + "abcdefg"),
                   "C:\\DECODE\\" + upper_folders + "ABCDEFG.TXT"});  // 129 characters
  cases.push_back({LogPath(twelve_folders + "abcdefgh"), kInvalid});  // 130 characters
  std::string detours;
  for (int i = 0; i < 40; ++i) detours += "x\\..\\";
  cases.push_back({LogPath(detours + "run1"), "C:\\DECODE\\RUN1.TXT"});

  // Each invalid byte, in the middle of a name that is otherwise valid.
  std::string invalid_bytes = "\"+,:;<=>[]|*?";
  for (int byte = 0x00; byte < 0x20; ++byte) invalid_bytes.push_back(static_cast<char>(byte));
  for (char byte : invalid_bytes)
    cases.push_back({LogPath(std::string("ru") + byte + "n1"), kInvalid});
  return cases;
}

TEST(CanonicalPathTest, TableOfPaths) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    EXPECT_EQ(CanonicalPath(c.path), c.canonical);
  }
}

TEST(CanonicalPathTest, TheLimitCountsDriveAndSeparators) {
  std::string folders;
  for (int i = 0; i < 12; ++i) folders += "ABCDEFGH\\";
  std::string longest = "C:\\DECODE\\" + folders + "ABCDEFG.TXT";
  ASSERT_EQ(longest.size(), kCanonicalPathLimit);
  EXPECT_EQ(CanonicalPath(longest), longest);
}

}  // namespace
}  // namespace veltrano
