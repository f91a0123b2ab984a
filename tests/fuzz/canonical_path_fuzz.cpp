// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: whatever the reply's bytes, the canonical log path lies under the root of drive C,
// and its host form names nothing outside the drive C directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/monitor/logfile/canonical_path.h"
#include "platform/files/file_system.h"
#include "platform/files/linux_file_system.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void CheckCanonical(const std::string& path) {
  std::optional<std::string> canonical = veltrano::CanonicalPath(path);
  if (!canonical) return;
  Check(canonical->size() <= veltrano::kCanonicalPathLimit);
  Check(canonical->size() > 3 && canonical->compare(0, 2, "C:") == 0 &&
        IsSeparator((*canonical)[2]));
  // Taking it again changes nothing.
  Check(veltrano::CanonicalPath(*canonical) == canonical);

  std::optional<std::vector<std::string>> components = veltrano::DrivePathComponents(*canonical);
  Check(components.has_value());
  for (const std::string& component : *components) {
    // An 8.3 name in capitals, no "." or ".." left, none of the invalid bytes.
    std::size_t dot = component.find('.');
    std::size_t name = dot == std::string::npos ? component.size() : dot;
    Check(name >= 1 && name <= 8);
    Check(dot == std::string::npos ||
          (component.size() - dot - 1 >= 1 && component.size() - dot - 1 <= 3 &&
           component.find('.', dot + 1) == std::string::npos));
    for (char c : component) {
      auto byte = static_cast<unsigned char>(c);
      Check(byte >= 0x20 && !(c >= 'a' && c <= 'z'));
      Check(std::string_view("\"+,:;<=>[]|*?").find(c) == std::string_view::npos);
    }
  }

  // The host names walked below the drive C directory.
  std::optional<std::vector<std::string>> host = veltrano::HostComponents(*canonical);
  Check(host.has_value() && host->size() == components->size());
  for (const std::string& name : *host) {
    Check(!name.empty() && name != "." && name != "..");
    Check(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckCanonical(bytes);                            // any path at all
  CheckCanonical("C:\\DECODE\\" + bytes + ".TXT");  // the log path of a reply
  // The host mapping on its own, for paths the canonical form would refuse.
  if (std::optional<std::vector<std::string>> host = veltrano::HostComponents(bytes)) {
    for (const std::string& name : *host) {
      Check(!name.empty() && name != "." && name != "..");
      Check(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
    }
  }
  return 0;
}
