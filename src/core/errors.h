// SPDX-License-Identifier: GPL-3.0-or-later
// The failures the programs report, in one small hierarchy beneath everything that throws: each
// carries the one line the user is told, and its kind says how a program ends on it.
//
//   SettingError  a setting or option that cannot be used: the start is refused (exit status
//                 2); the text names the setting or option ("VELTRANO_PORT=lpt1: ...").
//   InputError    an input that cannot be read or is not what it must be: the text names the
//                 input (the file, and the line where there is one).
//   DeviceError   a device or the system failed during the work: the text names the device,
//                 interface or file; os_error() is the errno where the system gave one.
//
// The monitor's failure report (its error number and location on the screen and in the log
// file, then RunEnded) stays the monitor's own way of ending a run, not a kind of these.
#pragma once

#include <stdexcept>
#include <string>

namespace veltrano {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SettingError : public Error {
 public:
  using Error::Error;
};

// The exit status of a program whose start a SettingError refused.
inline constexpr int kSettingErrorExitStatus = 2;

class InputError : public Error {
 public:
  using Error::Error;
};

class DeviceError : public Error {
 public:
  explicit DeviceError(const std::string& text, int os_error = 0)
      : Error(text), os_error_(os_error) {}
  // The errno of the failure; 0 where the system gave none (a library's own refusal).
  int os_error() const { return os_error_; }

 private:
  int os_error_;
};

}  // namespace veltrano
