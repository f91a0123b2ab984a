// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sigrok/logic_session.h"

namespace veltrano {

// Empty names are skipped along with their separator, so "D0", "", "D2" gives "D0, D2"; nothing
// left gives "none".
std::string ChannelNameList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list.empty() ? std::string("none") : list;
}

}  // namespace veltrano
