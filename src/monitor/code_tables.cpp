// The three signalling systems: their titles and their 48 code-table lines, stored whole.
#include "monitor/code_tables.h"

#include <array>
#include <cstddef>

namespace veltrano {
namespace {

constexpr std::array<std::string_view, kSignallingTypeCount> kTitles = {
    "R2_DIGITAL_INTNAT / PABX",
    " CL, OCL (2bit)",
    "   TCL (2bit)",
};

// Every line: 11 blanks, the forward a-b pair, 3 blanks, the backward a-b pair, and where the
// system gives the pattern a meaning, 7 blanks and the meaning. LineCode bit 3 is the port's
// status bit 7, which the port presents inverted, so forward a reads 1 - bit 3; the other three
// bits are shown as they are.
constexpr std::array<std::string_view, kCodeTableLineCount> kCodeTableLines = {
    // 1: R2 digital line signalling, international/national or PABX
    "           1-0   0-0",
    "           1-0   0-1       CLEAR FORWARD",
    "           1-0   1-0       IDLE / RELEASE GUARD",
    "           1-0   1-1       BLOCKING / CLEAR FORWARD",
    "           1-1   0-0",
    "           1-1   0-1",
    "           1-1   1-0",
    "           1-1   1-1",
    "           0-0   0-0       METERING / CHARGING PULSE",
    "           0-0   0-1       ANSWER",
    "           0-0   1-0       SEIZURE",
    "           0-0   1-1       SEIZURE ACK / CLEAR BACK",
    "           0-1   0-0",
    "           0-1   0-1",
    "           0-1   1-0",
    "           0-1   1-1",
    // 2: CL and OCL, 2 bits
    "           1-0   0-0       B OR PATH BUSY / B CLEAR",
    "           1-0   0-1       SEIZURE",
    "           1-0   1-0       B ANSWER (ANI)",
    "           1-0   1-1       SEIZURE ACK",
    "           1-1   0-0       CLEAR FORWARD",
    "           1-1   0-1       IDLE / CLEAR FORWARD / RELEASE GUARD",
    "           1-1   1-0       CLEAR FORWARD",
    "           1-1   1-1       BLOCKING / CLEAR FORWARD",
    "           0-0   0-0       B OR PATH BUSY / A CLEAR / B CLEAR",
    "           0-0   0-1",
    "           0-0   1-0       A CLEAR",
    "           0-0   1-1       DECADIC PULSE",
    "           0-1   0-0",
    "           0-1   0-1",
    "           0-1   1-0",
    "           0-1   1-1",
    // 3: TCL, 2 bits
    "           1-0   0-0       B OR PATH BUSY",
    "           1-0   0-1       SEIZURE",
    "           1-0   1-0       SUBSCR B FREE / STOP RINGING / B CLEAR",
    "           1-0   1-1       SEIZURE ACK / B ANSWER",
    "           1-1   0-0       CLEAR FORWARD",
    "           1-1   0-1       IDLE / CLEAR FORWARD",
    "           1-1   1-0       CLEAR FORWARD",
    "           1-1   1-1       BLOCKING / CLEAR FORWARD",
    "           0-0   0-0       FORCED REL OF B",
    "           0-0   0-1",
    "           0-0   1-0       SEND RINGING",
    "           0-0   1-1       DECADIC PULSE / B ANSWER",
    "           0-1   0-0",
    "           0-1   0-1",
    "           0-1   1-0",
    "           0-1   1-1",
};

std::size_t TypeIndex(SignallingType type) {
  return static_cast<std::size_t>(type - kFirstSignallingType);
}

}  // namespace

std::string_view Title(SignallingType type) { return kTitles[TypeIndex(type)]; }

CodeTable LoadCodeTable(SignallingType type) {
  return CodeTable(kCodeTableLines.data() + TypeIndex(type) * kCodeCount, kCodeCount);
}

std::span<const std::string_view, kCodeTableLineCount> AllCodeTableLines() {
  return kCodeTableLines;
}

}  // namespace veltrano
