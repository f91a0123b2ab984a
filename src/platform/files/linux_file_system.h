// SPDX-License-Identifier: GPL-3.0-or-later
// The file services under the host directory that stands for drive C. A canonical path is walked
// from that directory one component at a time (openat), so no byte of a path can name anything
// outside it. The drive C directory and the folder right under it (DECODE) may be symbolic links
// the operator made; below that folder no link is followed, neither a folder nor the file
// (O_NOFOLLOW on every component): a link there is refused as EACCES, so that whoever may write
// in DECODE cannot lead the log file, written perhaps by root, onto any file of the machine. Names
// match the existing entries without regard to the case of the letters a to z, as on the file
// system the log file was made for: a folder made as decode serves for DECODE, and an existing
// run1.txt is the file RUN1.TXT opens. A new file gets the canonical name, its code page 866
// letters in UTF-8.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace veltrano {

class LinuxFileSystem : public FileSystem {
 public:
  explicit LinuxFileSystem(std::string drive_c_root) : root_(std::move(drive_c_root)) {}
  ~LinuxFileSystem() override;
  LinuxFileSystem(const LinuxFileSystem&) = delete;
  LinuxFileSystem& operator=(const LinuxFileSystem&) = delete;

  OpenResult OpenForWrite(std::string_view path) override;
  PathStatus Create(std::string_view path) override;
  int Cut(FileHandle handle) override;
  WriteResult Write(FileHandle handle, std::string_view bytes) override;
  int SeekEnd(FileHandle handle) override;
  // fsync of the file, then of its folder, so that a file created by this run is found after a
  // power loss too.
  int Sync(FileHandle handle) override;
  int Close(FileHandle handle) override;
  // The link count of the open file, then the path walked again from drive C to the same file
  // (device and inode).
  int StillNamed(FileHandle handle) override;

 private:
  struct OpenFile {
    int folder;        // the open folder of the file, for Sync
    std::string path;  // the canonical path it was opened under, for StillNamed
  };
  std::string root_;
  std::map<FileHandle, OpenFile> open_files_;
};

// The host name of one canonical component: bytes 0x20 to 0x7E stay as they are; 0x7F and the
// upper half (the Cyrillic letters, the box characters) become the UTF-8 of the glyph the display
// shows for them.
std::string HostName(std::string_view component);

// The host names of a canonical drive C path's components below the root, or nothing when the
// path is not one (DrivePathComponents). None is empty, "." or "..", or holds "/" or NUL.
std::optional<std::vector<std::string>> HostComponents(std::string_view path);

// The existing entry that a host name stands for: the entry of exactly that name, else the first
// (in byte order) that differs from it only in the case of the letters a to z.
std::optional<std::string> FindEntry(const std::vector<std::string>& entries,
                                     std::string_view host_name);

}  // namespace veltrano
