// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/monitor/logfile/canonical_path.h"

#include <vector>

namespace veltrano {
namespace {

constexpr char kDriveLetter = 'C';
constexpr char kDriveColon = ':';
constexpr std::size_t kNameLimit = 8;
constexpr std::size_t kExtensionLimit = 3;
constexpr char kExtensionMark = '.';
constexpr std::string_view kCurrentFolder = ".";
constexpr std::string_view kParentFolder = "..";
// Bytes that no name may hold, besides the control bytes below 0x20.
constexpr std::string_view kReservedBytes = "\"+,:;<=>[]|";
constexpr std::string_view kWildcards = "*?";
constexpr unsigned char kFirstNameByte = 0x20;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsInvalidByte(char c) {
  return static_cast<unsigned char>(c) < kFirstNameByte ||
         kReservedBytes.find(c) != std::string_view::npos ||
         kWildcards.find(c) != std::string_view::npos;
}

// One component in its 8.3 form, or nothing when it makes an invalid name. "." and ".." are the
// caller's.
std::optional<std::string> NameComponent(std::string_view typed) {
  if (typed.empty() || typed.front() == kExtensionMark) return std::nullopt;
  std::string name;
  std::string extension;
  bool in_extension = false;
  for (char c : typed) {
    if (IsInvalidByte(c)) return std::nullopt;
    if (c == kExtensionMark) {
      if (in_extension) return std::nullopt;  // a second ".", or one after a ninth character
      in_extension = true;
    } else if (!in_extension && name.size() < kNameLimit) {
      name.push_back(Capital(c));
    } else if (!in_extension) {
      in_extension = true;  // the ninth name character begins the extension
      extension.push_back(Capital(c));
    } else if (extension.size() < kExtensionLimit) {
      extension.push_back(Capital(c));
    }  // further extension characters are dropped
  }
  if (extension.empty()) return name;
  return name + kExtensionMark + extension;
}

struct Component {
  char separator;  // the separator in front of it, as typed
  std::string name;
};

}  // namespace

std::optional<std::string> CanonicalPath(std::string_view path) {
  if (path.size() < 3 || Capital(path[0]) != kDriveLetter || path[1] != kDriveColon ||
      !IsSeparator(path[2])) {
    return std::nullopt;
  }
  std::vector<Component> components;
  std::size_t start = 3;
  char separator = path[2];
  for (;;) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view typed = path.substr(start, end - start);
    if (typed == kCurrentFolder) {
      // dropped
    } else if (typed == kParentFolder) {
      if (components.empty()) return std::nullopt;  // above the root
      components.pop_back();
    } else {
      std::optional<std::string> name = NameComponent(typed);
      if (!name) return std::nullopt;
      components.push_back({separator, std::move(*name)});
    }
    if (end == path.size()) break;
    separator = path[end];
    start = end + 1;
  }
  if (components.empty()) return std::nullopt;  // the root names no file

  std::string canonical{kDriveLetter, kDriveColon, path[2]};
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) canonical.push_back(components[i].separator);
    canonical += components[i].name;
  }
  if (canonical.size() > kCanonicalPathLimit) return std::nullopt;
  return canonical;
}

}  // namespace veltrano
