// SPDX-License-Identifier: GPL-3.0-or-later
// The room a row of labels has left: each label placed takes its rectangle, and a label whose
// rectangle would touch one already taken is left out instead of drawn over it.
#pragma once

#include <vector>

namespace veltrano::diagram {

struct Box {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
};

class LabelSpace {
 public:
  // Labels stay inside [left, right] and keep `gap` pixels from each other.
  LabelSpace(double left, double right, double gap) : left_(left), right_(right), gap_(gap) {}

  // Takes the box and says true when it lies inside and is clear of every box taken so far.
  bool Take(const Box& box) {
    if (box.left < left_ || box.right > right_) return false;
    for (const Box& other : taken_) {
      const bool apart = box.right + gap_ <= other.left || other.right + gap_ <= box.left ||
                         box.bottom <= other.top || other.bottom <= box.top;
      if (!apart) return false;
    }
    taken_.push_back(box);
    return true;
  }

 private:
  double left_;
  double right_;
  double gap_;
  std::vector<Box> taken_;
};

}  // namespace veltrano::diagram
