// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch host directory standing for drive C, removed with everything in it at the end.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace veltrano {

// Gives a test its own fresh directory on the host, with helpers to fill it and read it back. The
// constructor makes the directory and the destructor deletes the whole tree. Copying is barred
// because two objects with the same root would both delete it, the first one while the other was
// still in use.
class DriveCFolder {
 public:
  DriveCFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/veltrano-drive-c-XXXXXX";
    // mkdtemp replaces the six X's in the buffer itself, so pattern holds the real path
    // afterwards.
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    root_ = pattern;
  }
  ~DriveCFolder() {
    std::error_code ignored;
    // The error_code overload keeps a file system error from throwing out of the destructor.
    // Symbolic links are removed, not followed.
    std::filesystem::remove_all(root_, ignored);
  }
  DriveCFolder(const DriveCFolder&) = delete;
  DriveCFolder& operator=(const DriveCFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }

  void MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
  }
  void WriteFile(const std::string& relative, const std::string& contents) const {
    std::ofstream(root_ / relative, std::ios::binary) << contents;
  }
  std::string ReadFile(const std::string& relative) const {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every entry below the root, with the contents of each file ("<dir>" for a folder).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      std::string relative = std::filesystem::relative(entry.path(), root_).string();
      entries[relative] = entry.is_directory() ? "<dir>" : ReadFile(relative);
    }
    return entries;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace veltrano
