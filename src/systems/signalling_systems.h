// SPDX-License-Identifier: GPL-3.0-or-later
// The three signalling systems the operator can choose: the title the monitor shows, the short
// name the analysis writes, and the meaning each system gives to every LineCode (the state's
// name where the system gives the bit pattern one, empty where it gives none).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/line_code.h"

namespace veltrano {

using SignallingType = std::int16_t;  // 1, 2 or 3

inline constexpr SignallingType kFirstSignallingType = 1;
inline constexpr SignallingType kLastSignallingType = 3;
inline constexpr int kSignallingTypeCount = kLastSignallingType - kFirstSignallingType + 1;

// Whether a menu answer names one of the signalling systems.
constexpr bool IsSignallingType(int answer) {
  return answer >= kFirstSignallingType && answer <= kLastSignallingType;
}

struct SignallingSystem {
  std::string_view title;       // leading blanks included: "R2_DIGITAL_INTNAT / PABX"
  std::string_view short_name;  // "R2 digital"
  std::array<std::string_view, kCodeCount> meanings;  // indexed by LineCode
};

inline constexpr std::array<SignallingSystem, kSignallingTypeCount> kSignallingSystems = {{
    {"R2_DIGITAL_INTNAT / PABX",
     "R2 digital",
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
     }},
    {" CL, OCL (2bit)",
     "CL/OCL",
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
     }},
    {"   TCL (2bit)",
     "TCL",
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
     }},
}};

// The system of a SignallingType (1 to 3).
constexpr const SignallingSystem& System(SignallingType type) {
  return kSignallingSystems[static_cast<std::size_t>(type - kFirstSignallingType)];
}

// The title of a SignallingType (1 to 3), leading blanks included.
constexpr std::string_view Title(SignallingType type) { return System(type).title; }

// The title without its leading blanks ("CL, OCL (2bit)").
constexpr std::string_view TrimmedTitle(SignallingType type) {
  const std::string_view title = Title(type);
  return title.substr(title.find_first_not_of(' '));
}

// The short name ("R2 digital", "CL/OCL", "TCL").
constexpr std::string_view ShortName(SignallingType type) { return System(type).short_name; }

// The meaning the system gives the LineCode ("SEIZURE ACK / CLEAR BACK"); empty when it has none.
constexpr std::string_view Meaning(SignallingType type, LineCode code) {
  return System(type).meanings[static_cast<std::size_t>(code)];
}

// Whether the system gives the LineCode a meaning.
constexpr bool HasMeaning(SignallingType type, LineCode code) {
  return !Meaning(type, code).empty();
}

}  // namespace veltrano
