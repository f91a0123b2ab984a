// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the analyzer's file line reader. The bytes are a file, read line by line under a
// small line limit that the first byte chooses. Whatever they are, the lines joined again with
// their line feeds give the file back, the last one marked when it has no line feed; or a line
// beyond the limit ends the reading with one line that names the line.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files/line_input.h"
#include "platform/files/linux_line_input.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t limit = data[0] * 4;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const int fd = ::memfd_create("lines", 0);
  Check(fd >= 0);
  Check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  bool too_long = false;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    too_long = too_long || end - start > limit;
    start = end + 1;
  }
  veltrano::LinuxLineInput input;
  input.set_line_limit(limit);
  std::string joined;
  bool unended = false;
  try {
    const auto reader = input.Open(path, false);
    while (const std::optional<std::string_view> line = reader->NextLine()) {
      Check(!unended);  // only the last line can lack its line feed
      joined.append(*line);
      unended = reader->LastLineUnended();
      if (!unended) joined += '\n';
    }
    Check(!too_long);
    Check(joined == bytes);
    Check(unended == (!bytes.empty() && bytes.back() != '\n'));
  } catch (const veltrano::LineInputError& error) {
    const std::string_view said = error.what();
    Check(too_long && said.find(" line ") != std::string_view::npos &&
          said.find('\n') == std::string_view::npos);
  }
  ::close(fd);
  return 0;
}
