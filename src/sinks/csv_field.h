// SPDX-License-Identifier: GPL-3.0-or-later
// The fields and rows of the CSV outputs (csv, calls-csv), as RFC 4180 has them.
#pragma once

#include <string>
#include <string_view>

namespace veltrano::analysis {

// Every row ends in CR LF.
inline constexpr std::string_view kCsvLineEnd = "\r\n";

// A CSV field, quoted when it holds a comma, a quote or a line end (RFC 4180).
void AppendCsvField(std::string& out, std::string_view field);

}  // namespace veltrano::analysis
