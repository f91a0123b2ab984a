// SPDX-License-Identifier: GPL-3.0-or-later
#include "doubles/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace veltrano {
namespace {

// Keeps a tree of folders and files in one flat map, whose keys are path components joined by
// backslashes. Path calls go through Find, which checks the parent folders and builds the key;
// handle calls look up the open file, which holds that key and its own position. Nodes are never
// erased, so the key of an open file stays valid. Each file service first asks TakeFailure whether
// the test wants this call to fail. Create only makes an empty file; OpenForWrite must follow to
// get a handle.
std::string Join(const std::vector<std::string>& components, std::size_t count) {
  std::string key;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) key.push_back('\\');
    key += components[i];
  }
  return key;
}

}  // namespace

void MemoryFileSystem::AddFolder(std::string_view path) {
  std::optional<std::vector<std::string>> components = DrivePathComponents(path);
  if (!components) return;
  for (std::size_t i = 1; i <= components->size(); ++i) nodes_[Join(*components, i)].folder = true;
}

// Does nothing when a parent folder is missing; otherwise it replaces whatever node has the key.
void MemoryFileSystem::AddFile(std::string_view path, std::string contents, bool read_only) {
  std::string key;
  if (Find(path, key).error != 0) return;
  nodes_[key] = Node{false, read_only, std::move(contents)};
}

bool MemoryFileSystem::Exists(std::string_view path) const {
  std::string key;
  return Find(path, key).error == 0 && nodes_.count(key) != 0;
}

std::string MemoryFileSystem::Contents(std::string_view path) const {
  std::string key;
  if (Find(path, key).error != 0) return {};
  auto node = nodes_.find(key);
  return node == nodes_.end() ? std::string() : node->second.contents;
}

void MemoryFileSystem::FailNext(Call call, int error, bool in_folder) {
  // One failure is held for each kind of call, so a second request before the call replaces the
  // first.
  failures_[call] = Failure{error, in_folder};
}

std::size_t MemoryFileSystem::used() const {
  std::size_t total = 0;
  for (const auto& [key, node] : nodes_) total += node.contents.size();
  return total;
}

PathStatus MemoryFileSystem::Find(std::string_view path, std::string& key) const {
  std::optional<std::vector<std::string>> components = DrivePathComponents(path);
  if (!components) return {EINVAL, false};
  // Only the parents are checked: for DECODE\RUN1.TXT that is DECODE alone. Whether the last
  // component exists is left to the caller, which lets Create use the same lookup. The true in the
  // status marks an error found in a leading folder.
  for (std::size_t i = 1; i < components->size(); ++i) {
    auto folder = nodes_.find(Join(*components, i));
    if (folder == nodes_.end()) return {ENOENT, true};
    if (!folder->second.folder) return {ENOTDIR, true};
  }
  key = Join(*components, components->size());
  return {0, false};
}

bool MemoryFileSystem::TakeFailure(Call call, Failure& failure) {
  auto found = failures_.find(call);
  if (found == failures_.end()) return false;
  failure = found->second;
  failures_.erase(found);
  return true;
}

OpenResult MemoryFileSystem::OpenForWrite(std::string_view path) {
  if (Failure failure; TakeFailure(Call::kOpenForWrite, failure)) {
    return {{failure.error, failure.in_folder}, kNoFileHandle};
  }
  std::string key;
  if (PathStatus status = Find(path, key); status.error != 0) return {status, kNoFileHandle};
  auto node = nodes_.find(key);
  if (node == nodes_.end()) return {{ENOENT, false}, kNoFileHandle};
  if (node->second.folder) return {{EISDIR, false}, kNoFileHandle};
  if (node->second.read_only) return {{EACCES, false}, kNoFileHandle};
  FileHandle handle = next_handle_++;
  // The position starts at 0 and the contents stay, so writes overwrite from the front until
  // SeekEnd or Cut is called.
  open_[handle] = OpenFile{key, 0};
  return {{0, false}, handle};
}

PathStatus MemoryFileSystem::Create(std::string_view path) {
  if (Failure failure; TakeFailure(Call::kCreate, failure)) {
    return {failure.error, failure.in_folder};
  }
  std::string key;
  if (PathStatus status = Find(path, key); status.error != 0) return status;
  if (nodes_.count(key) != 0) return {EEXIST, false};
  nodes_[key] = Node{};
  return {0, false};
}

int MemoryFileSystem::Cut(FileHandle handle) {
  // Logged before the failure check, so a call that fails also appears in the log.
  log_.push_back("cut");
  if (Failure failure; TakeFailure(Call::kCut, failure)) return failure.error;
  auto file = open_.find(handle);
  if (file == open_.end()) return EBADF;
  std::string& contents = nodes_[file->second.key].contents;
  // Cuts at the handle's position; the minimum keeps resize from lengthening a shorter file.
  contents.resize(std::min(contents.size(), file->second.position));
  return 0;
}

WriteResult MemoryFileSystem::Write(FileHandle handle, std::string_view bytes) {
  log_.push_back("write " + std::to_string(bytes.size()));
  if (Failure failure; TakeFailure(Call::kWrite, failure)) return {0, failure.error};
  auto file = open_.find(handle);
  if (file == open_.end()) return {0, EBADF};
  std::string& contents = nodes_[file->second.key].contents;
  std::size_t position = file->second.position;
  std::size_t overwritten = contents.size() > position ? contents.size() - position : 0;
  // The inner minimum keeps the unsigned subtraction from wrapping when AddFile has stored more
  // than the disk size.
  std::size_t spare = disk_size_ - std::min(disk_size_, used());
  // Overwritten bytes need no new space. With a disk of 10, 8 used, and a 6-byte file at position
  // 4, room is 2 + 2 = 4: a write of 5 takes 4 and reports ENOSPC.
  std::size_t room = overwritten + spare;
  WriteResult result;
  result.taken = std::min(bytes.size(), room);
  if (result.taken < bytes.size()) result.error = ENOSPC;
  // Another handle may have cut the file below this position, and replace throws when it starts
  // past the end.
  if (contents.size() < position) contents.resize(position, '\0');
  contents.replace(position, std::min(overwritten, result.taken), bytes.substr(0, result.taken));
  file->second.position += result.taken;
  return result;
}

int MemoryFileSystem::SeekEnd(FileHandle handle) {
  log_.push_back("seek end");
  if (Failure failure; TakeFailure(Call::kSeekEnd, failure)) return failure.error;
  auto file = open_.find(handle);
  if (file == open_.end()) return EBADF;
  file->second.position = nodes_[file->second.key].contents.size();
  return 0;
}

int MemoryFileSystem::Sync(FileHandle handle) {
  log_.push_back("sync");
  if (Failure failure; TakeFailure(Call::kSync, failure)) return failure.error;
  return open_.count(handle) != 0 ? 0 : EBADF;
}

int MemoryFileSystem::Close(FileHandle handle) {
  log_.push_back("close");
  // Erased before the failure check, whose early return would otherwise leave the handle open.
  bool known = open_.erase(handle) != 0;
  if (Failure failure; TakeFailure(Call::kClose, failure)) return failure.error;
  return known ? 0 : EBADF;
}

}  // namespace veltrano
