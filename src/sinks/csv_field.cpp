// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks/csv_field.h"

namespace veltrano::analysis {

// Appends a field unchanged unless a character in it needs quoting, then wraps it and doubles its
// quotes: a"b becomes "a""b".
void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace veltrano::analysis
