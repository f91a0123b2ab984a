// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of a timing diagram: of its text, grid, lanes and marks, and of the phase band,
// where each phase of the analysis keeps its colour.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagram/lanes.h"
#include "diagram/picture.h"
#include "systems/phases.h"

namespace veltrano::diagram {

// ---- Colours ----
struct Colour {
  double r, g, b;
};
inline constexpr Colour Rgb(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}
inline constexpr Colour kBackground = Rgb(0xFFFFFF);
inline constexpr Colour kText = Rgb(0x222222);
inline constexpr Colour kQuietText = Rgb(0x666666);
inline constexpr Colour kGrid = Rgb(0xE4E4E4);
inline constexpr Colour kAxis = Rgb(0x555555);
inline constexpr Colour kForwardLane = Rgb(0x1F5FBF);
inline constexpr Colour kBackwardLane = Rgb(0x2E8B57);
inline constexpr double kLaneFillAlpha = 0.14;
inline constexpr Colour kDigit = Rgb(0x6A1B9A);
inline constexpr Colour kMetering = Rgb(0xA66A00);
inline constexpr Colour kFinding = Rgb(0xD9480F);
inline constexpr Colour kBreak = Rgb(0x888888);
inline constexpr Colour kCall = Rgb(0x444444);

// The colours of the phase band. Each phase of the analysis keeps its own colour in every
// picture, of every system (the answer is green wherever it is drawn), keyed on its Phase value;
// a phase of another name takes the next colour not yet taken in its picture, in the order in
// which it first appears. A pulse and a metering pulse belong to the band around them
// (BandPhase) and have none.
inline constexpr std::array<Colour, 16> kPhaseColours = {
    Rgb(0xE3E3E3), Rgb(0xF5EDB8), Rgb(0xCFE3F7), Rgb(0xD8F0D2), Rgb(0xF9D6D5), Rgb(0xFCE4C4),
    Rgb(0xE6DAF2), Rgb(0xD3EEEE), Rgb(0xF3D9EA), Rgb(0xDDE8C5), Rgb(0xC9D4F2), Rgb(0xEFDCC8),
    Rgb(0xE8C4C4), Rgb(0xCCCCCC), Rgb(0xF4F4F4), Rgb(0xE0F2E9),
};
struct PhaseColour {
  Phase phase;
  std::size_t colour;  // index in kPhaseColours
};
inline constexpr std::array<PhaseColour, 15> kFixedPhaseColours = {{
    {Phase::kIdle, 0},
    {Phase::kSeizure, 1},
    {Phase::kSeizureAck, 2},
    {Phase::kAnswer, 3},
    {Phase::kClearBack, 4},
    {Phase::kClearForward, 5},
    {Phase::kDialling, 6},
    {Phase::kBFree, 7},
    {Phase::kBClear, 8},
    {Phase::kRinging, 9},
    {Phase::kBusy, 10},
    {Phase::kAClear, 11},
    {Phase::kForcedRelease, 12},
    {Phase::kBlocked, 13},
    {Phase::kUnknown, 14},
}};

class PhasePalette {
 public:
  explicit PhasePalette(const std::vector<PhaseSpan>& phases) {
    std::vector<bool> taken(kPhaseColours.size(), false);
    for (const PhaseColour& fixed : kFixedPhaseColours) taken[fixed.colour] = true;
    std::size_t next = 0;
    for (const PhaseSpan& phase : phases) {
      if (Find(phase.name)) continue;
      const std::optional<Phase> known = PhaseOfName(phase.name);
      const auto fixed = std::find_if(kFixedPhaseColours.begin(), kFixedPhaseColours.end(),
                                      [&](const PhaseColour& f) { return f.phase == known; });
      if (fixed != kFixedPhaseColours.end()) {
        names_.push_back({phase.name, fixed->colour});
        continue;
      }
      while (next < taken.size() && taken[next]) ++next;
      const std::size_t colour = next < taken.size() ? next : names_.size() % taken.size();
      if (next < taken.size()) taken[next] = true;
      names_.push_back({phase.name, colour});
    }
  }
  const Colour& Of(const std::string& name) const { return kPhaseColours[Find(name)->second]; }
  // The names in the order they first appear.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : names_) names.push_back(entry.first);
    return names;
  }

 private:
  const std::pair<std::string, std::size_t>* Find(const std::string& name) const {
    for (const auto& entry : names_) {
      if (entry.first == name) return &entry;
    }
    return nullptr;
  }
  std::vector<std::pair<std::string, std::size_t>> names_;
};

inline const Colour& LaneColour(Lane lane) {
  return (lane == Lane::kForwardA || lane == Lane::kForwardB) ? kForwardLane : kBackwardLane;
}

}  // namespace veltrano::diagram
