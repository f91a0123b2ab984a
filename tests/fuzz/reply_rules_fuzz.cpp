// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for both reply conversions: whatever the reply's bytes, the text and the number
// rules end without a crash or a sanitizer report, and their results keep the rules' promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "apps/monitor/console/reply_rules.h"

namespace {

using veltrano::ReplyFailure;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckText(std::string_view reply) {
  const veltrano::TextConversion result = veltrano::ConvertText(reply);
  Check(result.failure == ReplyFailure::kNone || result.failure == ReplyFailure::kForm);
  if (!result.ok()) {
    Check(result.text.empty());
    return;
  }
  Check(result.text.size() <= reply.size());
  // The text is a piece of the reply, as typed.
  Check(reply.find(result.text) != std::string_view::npos);
  const std::size_t start = reply.find_first_not_of(' ');
  if (start != std::string_view::npos && reply[start] == '"') {
    Check(result.text.find('"') == std::string::npos);
  } else {
    Check(result.text.find(',') == std::string::npos);
    Check(result.text.empty() || (result.text.front() != ' ' && result.text.back() != ' '));
  }
}

void CheckInteger(std::string_view reply) {
  const veltrano::IntegerConversion result = veltrano::ConvertInteger(reply);
  if (!result.ok()) {
    Check(result.value == 0);
    return;
  }
  // Blanks are ignored between the characters of a decimal form: taking them out changes
  // nothing.
  const std::size_t start = reply.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    Check(result.value == 0);
    return;
  }
  if (reply[start] == '&') return;
  std::string form;
  for (char c : reply) {
    if (c != ' ') form.push_back(c);
  }
  const veltrano::IntegerConversion compact = veltrano::ConvertInteger(form);
  Check(compact.ok() && compact.value == result.value);
  // A plain [sign]digits[.digits] form is the nearest whole number of its double, halves to even.
  if (form.find_first_not_of("+-0123456789.") == std::string::npos &&
      form.find_first_of("0123456789") != std::string::npos && form.size() < 64) {
    const double reference = std::strtod(form.c_str(), nullptr);
    Check(std::nearbyint(reference) == static_cast<double>(result.value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  CheckText(reply);
  CheckInteger(reply);
  return 0;
}
