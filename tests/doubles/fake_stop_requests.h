// SPDX-License-Identifier: GPL-3.0-or-later
// Test double of the requests to end: the flag is the test's to set; Watch and Unwatch are
// counted, with whether the watch stands, and so are the attentions taken.
#pragma once

#include <csignal>

#include "platform/process/stop_requests.h"

namespace veltrano {

class FakeStopRequests : public StopRequests {
 public:
  void Watch() override {
    ++watches;
    watching = true;
  }
  void Unwatch() override { watching = false; }
  const volatile std::sig_atomic_t& requested() const override { return flag; }
  void TakeAttention() override { ++attentions_taken; }

  volatile std::sig_atomic_t flag = 0;
  int watches = 0;
  bool watching = false;
  int attentions_taken = 0;
};

}  // namespace veltrano
