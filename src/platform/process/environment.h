// SPDX-License-Identifier: GPL-3.0-or-later
// The process's environment variables.
#pragma once

#include <string_view>

namespace veltrano {

// The value of the variable name; nullptr when it is not set.
const char* EnvironmentValue(std::string_view name);

}  // namespace veltrano
