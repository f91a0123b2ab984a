// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/environment.h"

#include <cstdlib>
#include <string>

namespace veltrano {

const char* EnvironmentValue(std::string_view name) {
  return std::getenv(std::string(name).c_str());
}

}  // namespace veltrano
