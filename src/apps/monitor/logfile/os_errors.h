// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's error codes (errno values) sorted into the failures of the log file. One
// table holds every code the file services are known to give, with the failure it means at each
// step; a code the table does not hold gets the step's own failure.
#pragma once

#include <cstdint>

#include "apps/monitor/failure/errors.h"

namespace veltrano {

// The steps of the log file at which the file services can fail.
enum class FileStep : std::uint8_t {
  kFolder,  // finding a folder on the way to the file (C:\DECODE, or one the reply names)
  kOpen,    // opening the file for writing
  kCreate,  // creating a file that does not exist
  kWrite,   // a block write, with the cut before the first
  kClose,   // moving to the end, making it durable, closing
};

ErrorNumber ErrorForOsError(int os_error, FileStep step);

}  // namespace veltrano
