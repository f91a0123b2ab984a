// SPDX-License-Identifier: GPL-3.0-or-later
// TCL line signalling on two bits: decadic dialling, B free, ringing sent, and the forced release
// of B for a toll call.
// The definition is data, checked by the compiler (systems/signalling_systems.cpp) as every
// variant is checked when it is read.
#pragma once

#include <string_view>

#include "systems/signalling_system.h"

namespace veltrano::systems {

namespace tcl_detail {
using P = Phase;

// TCL, 2 bits (idle 5 = forward 1-1, backward 0-1).
inline constexpr Transition kRules[] = {
    {P::kIdle, 1, "1-0 0-1", P::kSeizure},             // SEIZURE
    {P::kIdle, 7, "1-1 1-1", P::kBlocked},             // BLOCKING
    {P::kBlocked, 5, "1-1 0-1", P::kIdle},             // unblocking
    {P::kSeizure, 3, "1-0 1-1", P::kSeizureAck},       // SEIZURE ACK
    {P::kSeizure, 5, "1-1 0-1", P::kIdle},             // A gives up before the acknowledgement
    {P::kSeizure, 0, "1-0 0-0", P::kBusy},             // B OR PATH BUSY at once
    {P::kSeizureAck, 11, "0-0 1-1", P::kPulse},        // DECADIC PULSE: the first break
    {P::kDialling, 11, "0-0 1-1", P::kPulse},          // DECADIC PULSE: the next break
    {P::kPulse, 3, "1-0 1-1", P::kDialling},           // the make after a break
    {P::kSeizureAck, 2, "1-0 1-0", P::kBFree},         // SUBSCR B FREE
    {P::kDialling, 2, "1-0 1-0", P::kBFree},           // SUBSCR B FREE
    {P::kSeizureAck, 0, "1-0 0-0", P::kBusy},          // B OR PATH BUSY
    {P::kDialling, 0, "1-0 0-0", P::kBusy},            // B OR PATH BUSY
    {P::kSeizureAck, 7, "1-1 1-1", P::kClearForward},  // CLEAR FORWARD during the set-up
    {P::kDialling, 7, "1-1 1-1", P::kClearForward},    // CLEAR FORWARD during the set-up
    {P::kBFree, 10, "0-0 1-0", P::kRinging},           // SEND RINGING
    {P::kRinging, 2, "1-0 1-0", P::kBFree},            // STOP RINGING
    {P::kRinging, 11, "0-0 1-1", P::kAnswer},          // B ANSWER while ringing is sent
    {P::kBFree, 3, "1-0 1-1", P::kAnswer},             // B ANSWER
    {P::kAnswer, 3, "1-0 1-1", P::kAnswer},            // ringing stopped, B stands
    {P::kAnswer, 2, "1-0 1-0", P::kBClear},            // B CLEAR
    {P::kAnswer, 8, "0-0 0-0", P::kForcedRelease},     // FORCED REL OF B
    {P::kAnswer, 7, "1-1 1-1", P::kClearForward},      // CLEAR FORWARD
    {P::kBFree, 6, "1-1 1-0", P::kClearForward},       // CLEAR FORWARD, not answered
    {P::kRinging, 6, "1-1 1-0", P::kClearForward},     // CLEAR FORWARD while B is rung
    {P::kBClear, 3, "1-0 1-1", P::kAnswer},            // B ANSWER again after the B clear
    {P::kBClear, 6, "1-1 1-0", P::kClearForward},      // CLEAR FORWARD
    {P::kBusy, 8, "0-0 0-0", P::kForcedRelease},       // FORCED REL OF B on busy
    {P::kBusy, 4, "1-1 0-0", P::kClearForward},        // CLEAR FORWARD
    {P::kBClear, 8, "0-0 0-0", P::kForcedRelease},     // FORCED REL OF B after the B clear
    {P::kForcedRelease, 2, "1-0 1-0", P::kBFree},  // SUBSCR B FREE: B released for the toll call
    {P::kForcedRelease, 4, "1-1 0-0", P::kClearForward},  // CLEAR FORWARD
    {P::kClearForward, 4, "1-1 0-0", P::kClearForward},   // CLEAR FORWARD: B releasing
    {P::kClearForward, 5, "1-1 0-1", P::kIdle},           // IDLE
    {P::kBClear, 5, "1-1 0-1", P::kIdle},                 // CLEAR FORWARD and IDLE at once
    {P::kBusy, 5, "1-1 0-1", P::kIdle},                   // CLEAR FORWARD and IDLE at once
    {P::kForcedRelease, 5, "1-1 0-1", P::kIdle},          // CLEAR FORWARD and IDLE at once
};

inline constexpr Phase kPhases[] = {
    P::kUnknown, P::kIdle,     P::kBlocked,       P::kSeizure,      P::kSeizureAck,
    P::kPulse,   P::kDialling, P::kBFree,         P::kRinging,      P::kAnswer,
    P::kBusy,    P::kBClear,   P::kForcedRelease, P::kClearForward,
};
}  // namespace tcl_detail

inline constexpr SignallingSystem kTclSystem = {
    .number = 3,
    .name = "tcl",
    .title = "   TCL (2bit)",
    .short_name = "TCL",
    .meanings =
        {
            "B OR PATH BUSY",                          // 0
            "SEIZURE",                                 // 1
            "SUBSCR B FREE / STOP RINGING / B CLEAR",  // 2
            "SEIZURE ACK / B ANSWER",                  // 3
            "CLEAR FORWARD",                           // 4
            "IDLE / CLEAR FORWARD",                    // 5
            "CLEAR FORWARD",                           // 6
            "BLOCKING / CLEAR FORWARD",                // 7
            "FORCED REL OF B",                         // 8
            "",                                        // 9
            "SEND RINGING",                            // 10
            "DECADIC PULSE / B ANSWER",                // 11
            "",                                        // 12
            "",                                        // 13
            "",                                        // 14
            "",                                        // 15
        },
    .transitions = tcl_detail::kRules,
    .idle_code = 5,
    .phases = tcl_detail::kPhases,
    .limits = {},
};

}  // namespace veltrano::systems
