// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/whole_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/line_input.h"
#include "platform/files/regular_file.h"

namespace veltrano {

// Loads a file into one string and tells an absent file from an unreadable one. RegularFile opens
// it and hands over its blocks, which are appended in order; a fault of either step is thrown as
// LineInputError, but a missing path gives nullopt. An empty file gives an empty string.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  const std::string shown = ShownText(path);
  const auto refuse = [&shown](const FileFault& fault, std::string_view doing) {
    switch (fault.kind) {
      case FileFault::Kind::kNotRegular:
        return LineInputError(shown + ": not a regular file");
      case FileFault::Kind::kTooLarge:
        return LineInputError(shown + ": larger than " + std::to_string(kWholeFileLimit) +
                              " bytes");
      case FileFault::Kind::kSystem:
        break;
    }
    return LineInputError(std::string(doing) + shown + ": " + std::strerror(fault.error));
  };
  RegularFile file;
  if (const auto fault = file.Open(path, static_cast<std::int64_t>(kWholeFileLimit))) {
    // ENOTDIR counts as absent too: when "a" is a plain file, nothing can exist at "a/b".
    const bool absent = fault->kind == FileFault::Kind::kSystem &&
                        (fault->error == ENOENT || fault->error == ENOTDIR);
    if (absent) return std::nullopt;
    throw refuse(*fault, "cannot open ");
  }
  std::string text;
  std::vector<char> buffer(64 * 1024);
  // A fault here drops the text gathered so far.
  if (const auto fault =
          file.ReadBlocks(buffer, [&text](std::string_view block) { text.append(block); })) {
    throw refuse(*fault, "cannot read ");
  }
  return text;
}

}  // namespace veltrano
