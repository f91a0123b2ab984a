// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/call_id.h"

#include <cstdio>

#include "sinks/time_text.h"
#include "text/quoted_text.h"

namespace veltrano::analysis {

// Builds the id by appending the trunk, the channel when it is not 0, and the seizure time, with
// slashes between them.
std::string CallId(const InputInfo& info, std::int64_t seizure) {
  std::string id = NameText(info.trunk);
  if (info.channel != 0) {
    char channel[8];
    // Channel 7 gives "/ch07"; eight bytes hold up to four digits and the terminator.
    std::snprintf(channel, sizeof channel, "/ch%02d", info.channel);
    id += channel;
  }
  id += '/';
  id += TimeText(seizure, info, 'T', true);
  return id;
}

}  // namespace veltrano::analysis
