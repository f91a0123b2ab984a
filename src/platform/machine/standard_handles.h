// SPDX-License-Identifier: GPL-3.0-or-later
// The three standard handles of a program, kept in place: one that is closed at start would be
// reused by the first file opened (a recording could take the place of standard error), so each
// closed one is opened on /dev/null instead.
#pragma once

namespace veltrano {

// Which of them were closed at the start (and are /dev/null now).
struct ClosedStandardHandles {
  bool input = false;
  bool output = false;
  bool error = false;
};

ClosedStandardHandles KeepStandardHandlesOpen();

}  // namespace veltrano
