// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up refusals of a port device that cannot be opened, shared by the parallel, serial
// and GPIO sources so that every such line has one form.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace veltrano {

// The start-up line for a device that could not be opened, or is not the kind of device its
// setting names: "cannot open DEVICE (VELTRANO_PORT=VALUE): REASON; ADVICE", without the advice
// part when there is none. A source refuses the start with it as a SettingsError.
std::string DeviceOpenMessage(std::string_view device, std::string_view setting_value,
                              std::string_view reason, std::string_view advice);

// What an open that failed with an errno tells the operator: the reason (empty: the system's own
// text for the errno) and the advice (empty: none).
struct OpenErrorText {
  int error;
  std::string_view reason;
  std::string_view advice;
};

// DeviceOpenMessage for an open that failed with errno `error`, with the reason and the advice of
// its entry in `texts`; an errno without an entry gets the system's text and no advice.
std::string DeviceOpenErrorMessage(std::string_view device, std::string_view setting_value,
                                   int error, std::span<const OpenErrorText> texts);

}  // namespace veltrano
