// SPDX-License-Identifier: GPL-3.0-or-later
// A channel of an E1 span (sources/span_setting.h): two raw E1 files, a capture of two SAToP
// pseudowires, or the same live from an interface.
#include "platform/capture/packet_capture.h"
#include "platform/process/settings_error.h"
#include "sources/source_registry.h"
#include "sources/span_port.h"
#include "sources/span_setting.h"

namespace veltrano {
namespace {

PortSetting Parse(std::string_view value) { return ParseSpanSetting(value, kPortSettingName); }

// A file or capture that cannot be opened or checked refuses the setting; once open, a capture
// that fails is the system's failure (CaptureError).
OpenedPort Open(const PortSetting& setting, std::string_view setting_value, std::string_view) {
  try {
    SpanChannelPort channel = OpenSpanChannelPort(*setting.get_if<SpanSetting>(), setting_value);
    return {std::move(channel.port), channel.clock, std::move(channel.notice)};
  } catch (const CaptureError& error) {
    throw SettingsError(error.what());
  }
}

}  // namespace

extern const SourceRow kE1RawRow = {
    .name = kE1RawPrefix,
    .usage = "e1raw:FORWARD,BACKWARD[,start=T]",
    .options = "start= channel=",
    .help = "two files of raw E1 octets, one a direction",
    .programs = kMonitorSource | kRecorderSource | kAnalysisSource,
    .span = true,
    .example = "e1raw:forward.e1,backward.e1,start=2026-03-01T08:00:00",
    .parse = Parse,
    .holds = HoldsSetting<SpanSetting>,
    .open = Open,
};

extern const SourceRow kSatopRow = {
    .name = kSatopPrefix,
    .usage = "satop:FILE[,fwd=PORT,bwd=PORT]",
    .options = "fwd= bwd= channel=",
    .help = "a pcap or pcapng capture of two SAToP pseudowires",
    .programs = kMonitorSource | kRecorderSource | kAnalysisSource,
    .span = true,
    .example = "satop:span.pcap,fwd=50000,bwd=50002,channel=1",
    .parse = Parse,
    .holds = HoldsSetting<SpanSetting>,
    .open = Open,
};

extern const SourceRow kSatopLiveRow = {
    .name = kSatopLivePrefix,
    .usage = "satop-live:IFACE[,fwd=PORT,bwd=PORT]",
    .options = "fwd= bwd= channel=",
    .help = "two SAToP pseudowires live from a network interface",
    .span = true,
    .example = "satop-live:eth0,channel=17",
    .parse = Parse,
    .holds = HoldsSetting<SpanSetting>,
    .open = Open,
};

}  // namespace veltrano
