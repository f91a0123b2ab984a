// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/source_registry.h"

#include <string>
#include <vector>

#include "platform/process/settings_error.h"

namespace veltrano {

// The rows, each defined in its source's file under sources/rows/.
extern const SourceRow kParallelPortRow, kParallelPortDeviceRow, kReplayRow, kPlayRow, kDemoRow,
    kSerialRow, kGpioRow, kSigrokRow, kE1RawRow, kSatopRow, kSatopLiveRow;

namespace {

// The table: one line a source.
constexpr const SourceRow* kRows[] = {
    &kParallelPortRow,        // parport
    &kParallelPortDeviceRow,  // parport:DEVICE
    &kReplayRow,              // replay:FILE
    &kPlayRow,                // play:FILE
    &kDemoRow,                // demo
    &kSerialRow,              // serial:DEVICE
    &kGpioRow,                // gpio:CHIP:FA,FB,BA,BB
    &kSigrokRow,              // sigrok:DRIVER,...
    &kE1RawRow,               // e1raw:FORWARD,BACKWARD
    &kSatopRow,               // satop:FILE
    &kSatopLiveRow,           // satop-live:IFACE
};

// The items, the last after "or", the others after a comma.
std::string ListOf(const std::vector<std::string_view>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

std::span<const SourceRow* const> SourceRows() { return kRows; }

const SourceRow* FindSourceRow(std::string_view value) {
  for (const SourceRow* row : kRows) {
    if (row->Selects(value)) return row;
  }
  return nullptr;
}

const SourceRow* RowOfSetting(const PortSetting& setting) {
  for (const SourceRow* row : kRows) {
    if (row->holds(setting)) return row;
  }
  return nullptr;
}

PortSetting ParsePortSetting(std::string_view value) {
  if (const SourceRow* row = FindSourceRow(value)) return row->parse(value);
  std::vector<std::string_view> forms;
  for (const SourceRow* row : kRows) {
    if (!row->form.empty()) forms.push_back(row->form);
  }
  throw SettingsError(SettingText(kPortSettingName, value) + ": unknown port; use " +
                      ListOf(forms));
}

std::string SourceUsages(SourcePrograms program, bool span) {
  std::vector<std::string_view> usages;
  for (const SourceRow* row : kRows) {
    if ((row->programs & program) != 0 && row->span == span) usages.push_back(row->Usage());
  }
  return ListOf(usages);
}

}  // namespace veltrano
