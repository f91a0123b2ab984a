// SPDX-License-Identifier: GPL-3.0-or-later
// A trace file or a sigrok session file: "replay:FILE" in virtual time (the source keeps the
// time), "play:FILE" in real time.
#include <string>
#include <vector>

#include "platform/process/settings_error.h"
#include "platform/sigrok/sigrok_module.h"
#include "sources/session_files.h"
#include "sources/source_registry.h"
#include "sources/trace_file.h"
#include "sources/trace_sources.h"

namespace veltrano {
namespace {

// The trace a replay or play setting names, refused as a setting when it cannot be read; a
// session file (.sr) is read through libsigrok.
std::vector<Observation> LoadNamedTrace(const std::string& path,
                                        const std::optional<ChannelMapping>& channels,
                                        std::string_view setting_name, std::string& torn_warning) {
  // Both readers report through TraceError, LoadSessionFile having already turned a LogicError
  // into one, so a single handler serves both.
  try {
    if (IsSessionFilePath(path)) {
      // Only the events are kept; the layout and the sample count are dropped, and torn_warning
      // stays as the caller gave it.
      return LoadSessionFile(SystemLogicLibrary(), path, channels).events;
    }
    return LoadTraceFile(path, setting_name, &torn_warning);
  } catch (const TraceError& error) {
    // The text is passed on unchanged; an exception of another type goes through to the caller.
    throw SettingsError(error.what());
  }
}

// Serves both setting types: Setting must take the path as its first member and have trace_path
// and channels.
template <typename Setting>
Setting ParseTraceSetting(std::string_view value, std::string_view prefix) {
  Setting setting{PrefixArgument(value, prefix, "FILE")};
  // The path must be set first, as it is an input here; the channels are later used only for a
  // session file.
  setting.channels = TakeSessionFileChannels(value, setting.trace_path);
  return setting;
}

// The ReplaySource is owner and clock at once, so readers of the time follow the trace and not the
// real clock.
OpenedPort OpenReplay(const PortSetting& setting, std::string_view, std::string_view setting_name) {
  const auto& source = *setting.get_if<ReplaySetting>();
  std::string warning;
  // The load runs to its end before the source exists, so an unreadable file leaves nothing open,
  // and warning is filled before it is returned.
  auto replay = std::make_unique<ReplaySource>(
      LoadNamedTrace(source.trace_path, source.channels, setting_name, warning));
  // Taken before the move below empties replay.
  Clock* clock = replay.get();
  return {std::move(replay), clock, warning};
}

// Loads just as OpenReplay does, but a PlaySource is no clock for the caller.
OpenedPort OpenPlay(const PortSetting& setting, std::string_view, std::string_view setting_name) {
  const auto& source = *setting.get_if<PlaySetting>();
  std::string warning;
  auto play = std::make_unique<PlaySource>(
      LoadNamedTrace(source.trace_path, source.channels, setting_name, warning));
  // The null clock says that this source does not keep the time itself.
  return {std::move(play), nullptr, warning};
}

}  // namespace

// usage is set here because a session file behaves differently under replay, which the bare form
// does not tell; the refusal of an unknown port still lists the form.
extern const SourceRow kReplayRow = {
    .name = kReplayPrefix,
    .form = "replay:FILE",
    .usage = "replay:FILE (replay:FILE.sr converts a sigrok session file and ends)",
    .options = "fa= fb= ba= bb= invert",
    .help = "a trace or a sigrok session file (.sr) in virtual time",
    .example = "replay:capture.sr,fa=D4,fb=D5,ba=D6,bb=D7,invert",
    .parse = [](std::string_view value) -> PortSetting {
      return ParseTraceSetting<ReplaySetting>(value, kReplayPrefix);
    },
    .holds = HoldsSetting<ReplaySetting>,
    .open = OpenReplay,
};

// With no usage given, Usage() falls back to the form.
extern const SourceRow kPlayRow = {
    .name = kPlayPrefix,
    .form = "play:FILE",
    .options = "fa= fb= ba= bb= invert",
    .help = "a trace or a sigrok session file (.sr) in real time",
    .example = "play:examples/r2-call.trace",
    .parse = [](std::string_view value) -> PortSetting {
      return ParseTraceSetting<PlaySetting>(value, kPlayPrefix);
    },
    .holds = HoldsSetting<PlaySetting>,
    .open = OpenPlay,
};

}  // namespace veltrano
