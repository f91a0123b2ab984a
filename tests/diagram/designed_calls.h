// SPDX-License-Identifier: GPL-3.0-or-later
// Designed pictures: an R2 call with metering and a clear-back, and a decadic call dialling
// 3, 0 and 1 with a glitch, as the analysis would fill them.
#pragma once

#include <chrono>
#include <string>

#include "diagram/picture.h"

namespace veltrano::diagram::testing {

inline constexpr Micros kMs = kMicrosecondsPerMillisecond;
inline constexpr Micros kS = kMicrosecondsPerSecond;

// Builds a picture change by change: each step holds a code for a while under a phase name.
class PictureBuilder {
 public:
  PictureBuilder(Micros start, LineCode idle) : now_(start) {
    picture_.from = start;
    picture_.initial_code = idle;
    picture_.title.date = std::chrono::year_month_day{std::chrono::year{2026} / 12 / 23};
    picture_.title.start = start;
  }
  // The line takes `code` now and keeps it for `hold`.
  PictureBuilder& Hold(LineCode code, Micros hold) {
    if (now_ > picture_.from)
      picture_.changes.push_back({now_, code});
    else
      picture_.initial_code = code;
    now_ += hold;
    return *this;
  }
  Micros Now() const { return now_; }
  Picture& Get() { return picture_; }
  Picture Done() {
    picture_.to = now_;
    return picture_;
  }

 private:
  Picture picture_;
  Micros now_;
};

// R2 digital: idle, seizure, acknowledgement, answer with three metering pulses, clear-back,
// clear-forward, release guard, idle.
inline Picture DesignedR2Call() {
  const Micros start = (14 * 3600 + 58 * 60 + 46) * kS + 123 * kMs;
  PictureBuilder b(start, 2);
  Picture& p = b.Get();
  b.Hold(2, 2 * kS);
  const Micros seizure = b.Now();
  b.Hold(10, 140 * kMs);
  const Micros ack = b.Now();
  b.Hold(11, 6 * kS + 300 * kMs);
  const Micros answer = b.Now();
  for (int pulse = 1; pulse <= 3; ++pulse) {
    b.Hold(9, 4 * kS);
    const Micros on = b.Now();
    b.Hold(8, 150 * kMs);
    p.metering.push_back({on, b.Now(), pulse});
  }
  b.Hold(9, 9 * kS);
  const Micros clear_back = b.Now();
  b.Hold(11, 1200 * kMs);
  const Micros clear_forward = b.Now();
  b.Hold(3, 250 * kMs);
  const Micros guard = b.Now();
  b.Hold(2, 3 * kS);
  p.phases = {{start, seizure, "idle"},
              {seizure, ack, "seizure"},
              {ack, answer, "seizure acknowledged"},
              {answer, clear_back, "answered"},
              {clear_back, clear_forward, "clear-back"},
              {clear_forward, guard, "clear-forward"},
              {guard, b.Now(), "idle"}};
  p.calls = {{seizure, guard, 7}};
  p.findings = {{ack, "seizure acknowledged after 140 ms"}};
  p.title.file = "designed-r2.trace";
  p.title.system = "R2 digital";
  p.title.call = 7;
  p.title.start = seizure;
  return b.Done();
}

// CL/OCL: seizure, acknowledgement, the digits 3, 0 and 1 as trains of pulses (60 ms break,
// 40 ms make, 600 ms between digits), a glitch of 4 ms, answer, clear.
inline Picture DesignedDecadicCall() {
  const Micros start = (9 * 3600 + 5 * 60 + 12) * kS + 500 * kMs;
  PictureBuilder b(start, 5);
  Picture& p = b.Get();
  b.Hold(5, 1500 * kMs);
  const Micros seizure = b.Now();
  b.Hold(1, 90 * kMs);
  const Micros ack = b.Now();
  b.Hold(3, 700 * kMs);
  const Micros dialling = b.Now();
  for (int digit : {3, 10, 1}) {
    const Micros train = b.Now();
    for (int pulse = 0; pulse < digit; ++pulse) {
      b.Hold(11, 60 * kMs);
      if (pulse + 1 < digit) b.Hold(3, 40 * kMs);
    }
    p.digits.push_back({train, b.Now(), std::to_string(digit % 10)});
    b.Hold(3, 600 * kMs);
  }
  const Micros glitch = b.Now();
  b.Hold(7, 4 * kMs);
  p.findings.push_back({glitch, "glitch: code 7 held for 4 ms, shorter than the glitch limit"});
  b.Hold(3, 2 * kS);
  const Micros answer = b.Now();
  b.Hold(2, 12 * kS);
  const Micros clear = b.Now();
  b.Hold(5, 2 * kS);
  p.phases = {{start, seizure, "idle"},       {seizure, ack, "seizure"},
              {ack, dialling, "seizure ack"}, {dialling, answer, "dialling"},
              {answer, clear, "answered"},    {clear, b.Now(), "idle"}};
  p.calls = {{seizure, clear, 2}};
  p.title.file = "designed-decadic.trace";
  p.title.system = "CL/OCL";
  p.title.call = 2;
  p.title.start = seizure;
  p.title.digits = "301";
  return b.Done();
}

}  // namespace veltrano::diagram::testing
