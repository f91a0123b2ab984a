// SPDX-License-Identifier: GPL-3.0-or-later
// CL and OCL line signalling on two bits: decadic dialling, busy, and the clears of A and B in
// either order.
// The definition is data, checked by the compiler (systems/signalling_systems.cpp) as every
// variant is checked when it is read.
#pragma once

#include <string_view>

#include "systems/signalling_system.h"

namespace veltrano::systems {

namespace cl_detail {
using P = Phase;

// CL and OCL, 2 bits (idle 5 = forward 1-1, backward 0-1).
inline constexpr Transition kRules[] = {
    {P::kIdle, 1, "1-0 0-1", P::kSeizure},               // SEIZURE
    {P::kIdle, 7, "1-1 1-1", P::kBlocked},               // BLOCKING
    {P::kBlocked, 5, "1-1 0-1", P::kIdle},               // unblocking
    {P::kSeizure, 3, "1-0 1-1", P::kSeizureAck},         // SEIZURE ACK
    {P::kSeizure, 5, "1-1 0-1", P::kIdle},               // A gives up before the acknowledgement
    {P::kSeizure, 0, "1-0 0-0", P::kBusy},               // B OR PATH BUSY at once
    {P::kSeizureAck, 11, "0-0 1-1", P::kPulse},          // DECADIC PULSE: the first break
    {P::kDialling, 11, "0-0 1-1", P::kPulse},            // DECADIC PULSE: the next break
    {P::kPulse, 3, "1-0 1-1", P::kDialling},             // the make after a break
    {P::kSeizureAck, 2, "1-0 1-0", P::kAnswer},          // B ANSWER
    {P::kDialling, 2, "1-0 1-0", P::kAnswer},            // B ANSWER
    {P::kSeizureAck, 0, "1-0 0-0", P::kBusy},            // B OR PATH BUSY
    {P::kDialling, 0, "1-0 0-0", P::kBusy},              // B OR PATH BUSY
    {P::kSeizureAck, 7, "1-1 1-1", P::kClearForward},    // CLEAR FORWARD during the set-up
    {P::kDialling, 7, "1-1 1-1", P::kClearForward},      // CLEAR FORWARD during the set-up
    {P::kAnswer, 0, "1-0 0-0", P::kBClear},              // B CLEAR
    {P::kAnswer, 10, "0-0 1-0", P::kAClear},             // A CLEAR
    {P::kAnswer, 6, "1-1 1-0", P::kClearForward},        // CLEAR FORWARD
    {P::kBClear, 2, "1-0 1-0", P::kAnswer},              // B ANSWER again after the B clear
    {P::kBClear, 8, "0-0 0-0", P::kAClear},              // A CLEAR after B
    {P::kAClear, 8, "0-0 0-0", P::kBClear},              // B CLEAR after A
    {P::kBusy, 8, "0-0 0-0", P::kAClear},                // A CLEAR on busy
    {P::kBClear, 4, "1-1 0-0", P::kClearForward},        // CLEAR FORWARD
    {P::kAClear, 4, "1-1 0-0", P::kClearForward},        // CLEAR FORWARD
    {P::kAClear, 6, "1-1 1-0", P::kClearForward},        // CLEAR FORWARD
    {P::kBusy, 4, "1-1 0-0", P::kClearForward},          // CLEAR FORWARD
    {P::kClearForward, 4, "1-1 0-0", P::kClearForward},  // CLEAR FORWARD: B releasing
    {P::kClearForward, 5, "1-1 0-1", P::kIdle},          // RELEASE GUARD
    {P::kBClear, 5, "1-1 0-1", P::kIdle},                // CLEAR FORWARD and RELEASE GUARD at once
    {P::kAClear, 5, "1-1 0-1", P::kIdle},                // CLEAR FORWARD and RELEASE GUARD at once
    {P::kBusy, 5, "1-1 0-1", P::kIdle},                  // CLEAR FORWARD and RELEASE GUARD at once
};

inline constexpr Phase kPhases[] = {
    P::kUnknown,  P::kIdle,   P::kBlocked, P::kSeizure, P::kSeizureAck, P::kPulse,
    P::kDialling, P::kAnswer, P::kBusy,    P::kBClear,  P::kAClear,     P::kClearForward,
};
}  // namespace cl_detail

inline constexpr SignallingSystem kClOclSystem = {
    .number = 2,
    .name = "cl",
    .title = " CL, OCL (2bit)",
    .short_name = "CL/OCL",
    .meanings =
        {
            "B OR PATH BUSY / B CLEAR",              // 0
            "SEIZURE",                               // 1
            "B ANSWER (ANI)",                        // 2
            "SEIZURE ACK",                           // 3
            "CLEAR FORWARD",                         // 4
            "IDLE / CLEAR FORWARD / RELEASE GUARD",  // 5
            "CLEAR FORWARD",                         // 6
            "BLOCKING / CLEAR FORWARD",              // 7
            "B OR PATH BUSY / A CLEAR / B CLEAR",    // 8
            "",                                      // 9
            "A CLEAR",                               // 10
            "DECADIC PULSE",                         // 11
            "",                                      // 12
            "",                                      // 13
            "",                                      // 14
            "",                                      // 15
        },
    .transitions = cl_detail::kRules,
    .idle_code = 5,
    .phases = cl_detail::kPhases,
    .limits = {},
};

}  // namespace veltrano::systems
