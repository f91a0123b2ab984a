// SPDX-License-Identifier: GPL-3.0-or-later
// The machine of veltrano-serve: the services its run needs of the process besides the files it
// reads (platform/files/followed_files.h): a watch of the files and folders it follows, a wait
// for what the watch saw or for a signal (SIGINT and SIGTERM end the run, SIGHUP has it look at
// its paths again), and the local time zone. main() makes the Linux one (LinuxServeMachine);
// tests make one of doubles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrano {

class ServeMachine {
 public:
  enum class Woken : std::uint8_t { kChanged, kReread, kStop };
  virtual ~ServeMachine() = default;
  // A file that grows, or a folder that gets a new entry, wakes the wait with its path.
  virtual void Watch(const std::string& path) = 0;
  virtual void Unwatch(const std::string& path) = 0;
  // Waits for the watch or a signal; kChanged gives the paths in `changed`.
  virtual Woken Wait(std::vector<std::string>& changed) = 0;
  // A local date and time (microseconds since the local midnight of 1970-01-01) as seconds
  // since 1970-01-01 UTC.
  virtual double UnixSeconds(std::int64_t local_us) = 0;
};

}  // namespace veltrano
