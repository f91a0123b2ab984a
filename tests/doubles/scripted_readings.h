// SPDX-License-Identifier: GPL-3.0-or-later
// The script of a test double that stands in for a device read: the readings are handed out one
// per call in order, the last one then stands still; an empty script reads as T{} every time.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace veltrano {

template <typename T>
class ScriptedReadings {
 public:
  explicit ScriptedReadings(std::vector<T> readings) : readings_(std::move(readings)) {}

  T Next() {
    ++calls_;
    if (readings_.empty()) return T{};
    T reading = readings_[next_];
    if (next_ + 1 < readings_.size()) ++next_;
    return reading;
  }
  int calls() const { return calls_; }

 private:
  std::vector<T> readings_;
  std::size_t next_ = 0;
  int calls_ = 0;
};

}  // namespace veltrano
