// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the trace loader's block reader. The bytes are placed in a file so that they lie
// across the loader's first block boundary (the first two bytes say where, behind comment lines
// that fill the block), and the file is loaded as a port loads it. Whatever the bytes, it gives
// what the whole text parsed at once gives, or refuses as that refuses, with one line; a torn
// last line is the one difference: left out with a warning, the events before it kept.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/trace.h"
#include "sources/trace_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Comment lines of `length` bytes in all, each within the line limit, the last one ended.
std::string Padding(std::size_t length) {
  std::string padding;
  while (padding.size() < length) {
    const std::size_t line = std::min(length - padding.size(), veltrano::kTraceLineLimit);
    if (line > 1) padding += '#' + std::string(line - 2, 'x');
    padding += '\n';
  }
  return padding;
}

std::optional<std::vector<veltrano::Observation>> Parsed(std::string_view text) {
  try {
    return veltrano::ParseTrace(text, "whole");
  } catch (const veltrano::TraceError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t before = (data[0] | data[1] << 8) % 4096;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  // A line of the bytes may be longer than the limit only through the padding's last line; the
  // padding ends in a line end, so the two stay apart.
  const std::string text =
      Padding(veltrano::kTraceReadBlock > before ? veltrano::kTraceReadBlock - before : 0) +
      std::string(bytes);

  const int fd = ::memfd_create("trace", 0);
  Check(fd >= 0);
  Check(::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::optional<std::vector<veltrano::Observation>> loaded;
  std::string warning;
  try {
    loaded = veltrano::LoadTraceFile(path, veltrano::kPortSettingName, &warning);
  } catch (const veltrano::TraceError& error) {
    const std::string_view said = error.what();
    Check(!said.empty() && said.find('\n') == std::string_view::npos);
  }
  ::close(fd);

  bool long_line = false;
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    long_line = long_line || end - start > veltrano::kTraceLineLimit;
    start = end + 1;
  }
  if (long_line) {
    Check(!loaded);
    return 0;
  }
  const std::optional<std::vector<veltrano::Observation>> whole = Parsed(text);
  if (warning.empty()) {
    Check(loaded.has_value() == whole.has_value());
    if (loaded) Check(*loaded == *whole);
  } else {
    // Torn: the text without its last line reads as what was loaded.
    Check(loaded && !whole && !text.ends_with('\n'));
    const std::optional<std::vector<veltrano::Observation>> kept =
        Parsed(std::string_view(text).substr(0, text.rfind('\n') + 1));
    Check(kept && *kept == *loaded);
  }
  return 0;
}
