// SPDX-License-Identifier: GPL-3.0-or-later
// R2 digital line signalling: the signalling of R2 trunks over digital (E1) links, with metering
// pulses during the conversation.
// The definition is data, checked by the compiler (systems/signalling_systems.cpp) as every
// variant is checked when it is read.
#pragma once

#include <string_view>

#include "systems/signalling_system.h"

namespace veltrano::systems {

namespace r2_detail {
using P = Phase;

// R2 digital line signalling (idle 2 = forward 1-0, backward 1-0).
inline constexpr Transition kRules[] = {
    {P::kIdle, 10, "0-0 1-0", P::kSeizure},            // SEIZURE
    {P::kIdle, 3, "1-0 1-1", P::kBlocked},             // BLOCKING
    {P::kBlocked, 2, "1-0 1-0", P::kIdle},             // unblocking
    {P::kSeizure, 11, "0-0 1-1", P::kSeizureAck},      // SEIZURE ACK
    {P::kSeizure, 2, "1-0 1-0", P::kIdle},             // A gives up before the acknowledgement
    {P::kSeizureAck, 9, "0-0 0-1", P::kAnswer},        // ANSWER
    {P::kSeizureAck, 3, "1-0 1-1", P::kClearForward},  // CLEAR FORWARD, not answered
    {P::kAnswer, 8, "0-0 0-0", P::kMetering},          // METERING / CHARGING PULSE
    {P::kMetering, 9, "0-0 0-1", P::kAnswer},          // end of the metering pulse
    {P::kAnswer, 11, "0-0 1-1", P::kClearBack},        // CLEAR BACK
    {P::kAnswer, 1, "1-0 0-1", P::kClearForward},      // CLEAR FORWARD while B stands
    {P::kClearBack, 9, "0-0 0-1", P::kAnswer},         // B answers again
    {P::kClearBack, 3, "1-0 1-1", P::kClearForward},   // CLEAR FORWARD after the clear-back
    {P::kClearForward, 2, "1-0 1-0", P::kIdle},        // RELEASE GUARD
};

inline constexpr Phase kPhases[] = {
    P::kUnknown, P::kIdle,     P::kBlocked,   P::kSeizure,      P::kSeizureAck,
    P::kAnswer,  P::kMetering, P::kClearBack, P::kClearForward,
};
}  // namespace r2_detail

inline constexpr SignallingSystem kR2System = {
    .number = 1,
    .name = "r2",
    .title = "R2_DIGITAL_INTNAT / PABX",
    .short_name = "R2 digital",
    .meanings =
        {
            "",                           // 0   1-0 0-0
            "CLEAR FORWARD",              // 1   1-0 0-1
            "IDLE / RELEASE GUARD",       // 2   1-0 1-0
            "BLOCKING / CLEAR FORWARD",   // 3   1-0 1-1
            "",                           // 4   1-1 0-0
            "",                           // 5   1-1 0-1
            "",                           // 6   1-1 1-0
            "",                           // 7   1-1 1-1
            "METERING / CHARGING PULSE",  // 8   0-0 0-0
            "ANSWER",                     // 9   0-0 0-1
            "SEIZURE",                    // 10  0-0 1-0
            "SEIZURE ACK / CLEAR BACK",   // 11  0-0 1-1
            "",                           // 12  0-1 0-0
            "",                           // 13  0-1 0-1
            "",                           // 14  0-1 1-0
            "",                           // 15  0-1 1-1
        },
    .transitions = r2_detail::kRules,
    .idle_code = 2,
    .phases = r2_detail::kPhases,
    .limits = {},
};

}  // namespace veltrano::systems
