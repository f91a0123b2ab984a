// Placeholder; the monitor work replaces it.
#include "monitor/code_tables.h"

#include <array>

namespace veltrano {
namespace {
constexpr std::array<std::string_view, kCodeCount> kEmpty{};
}
std::string_view Title(SignallingType) { return {}; }
CodeTable LoadCodeTable(SignallingType) { return CodeTable(kEmpty); }

}  // namespace veltrano
