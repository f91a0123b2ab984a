// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/span_alarms.h"

#include <charconv>
#include <optional>
#include <vector>

namespace veltrano::serve {
namespace {

constexpr char kCommentStart = '#';

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const std::size_t end = line.find(' ');
    words.push_back(line.substr(0, end));
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  }
  return words;
}

std::optional<e1::Direction> DirectionOf(std::string_view word) {
  for (int d = 0; d < e1::kDirections; ++d) {
    if (word == e1::DirectionName(e1::Direction(d))) return e1::Direction(d);
  }
  return std::nullopt;
}

}  // namespace

void SpanAlarms::Take(std::string_view bytes) {
  for (;;) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) break;
    if (partial_.empty()) {
      Line(bytes.substr(0, end));
    } else {
      partial_.append(bytes.substr(0, end));
      Line(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
  partial_.append(bytes);
}

void SpanAlarms::Begin() {
  partial_.clear();
  standing_ = {};
  metrics_.ClearAlarms();
}

void SpanAlarms::Line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty() || line.front() == kCommentStart) return;
  const std::vector<std::string_view> words = Words(line);
  if (words.size() != 4) return;  // the time, the event, the direction, its state or count
  const std::optional<e1::Direction> direction = DirectionOf(words[2]);
  if (!direction) return;
  const int d = static_cast<int>(*direction);
  if (words[1] == e1::kPacketsLostWord || words[1] == e1::kPacketsReorderedWord) {
    std::int64_t count = 0;
    const auto [rest, error] =
        std::from_chars(words[3].data(), words[3].data() + words[3].size(), count);
    if (error != std::errc() || rest != words[3].data() + words[3].size() || count < 0) return;
    if (words[1] == e1::kPacketsLostWord) {
      metrics_.PacketsLost(*direction, count);
    } else {
      metrics_.PacketsReordered(*direction, count);
    }
    return;
  }
  const bool raised = words[3] == e1::kRaisedWord;
  if (!raised && words[3] != e1::kClearedWord) return;
  for (int a = 0; a < kSpanAlarmCount; ++a) {
    if (words[1] != SpanAlarmName(a)) continue;
    standing_[a][d] = raised;
    metrics_.Alarm(a, *direction, raised);
    return;
  }
}

std::string SpanAlarms::Standing() const {
  std::string text;
  for (int a = 0; a < kSpanAlarmCount; ++a) {
    for (int d = 0; d < e1::kDirections; ++d) {
      if (!standing_[a][d]) continue;
      if (!text.empty()) text += ", ";
      text +=
          std::string(SpanAlarmName(a)) + " " + std::string(e1::DirectionName(e1::Direction(d)));
    }
  }
  return text;
}

}  // namespace veltrano::serve
