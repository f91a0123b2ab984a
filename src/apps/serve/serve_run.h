// SPDX-License-Identifier: GPL-3.0-or-later
// One run of veltrano-serve: the trunks of the paths found and followed, the HTTP service on its
// address, until a request to end (SIGINT, SIGTERM); SIGHUP has the paths looked at again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "systems/signalling_systems.h"
#include "platform/files/followed_files.h"
#include "platform/machine/serve_machine.h"
#include "platform/terminal/standard_output.h"
#include "apps/serve/follower.h"
#include "apps/serve/http_service.h"

namespace veltrano::serve {

inline constexpr std::string_view kServeProgramName = "veltrano-serve";
inline constexpr std::string_view kDefaultListen = "127.0.0.1:9750";
inline constexpr int kServeExitDone = 0;
inline constexpr int kServeExitFailure = 1;  // the service could not go on
inline constexpr int kServeExitBadUsage = 2;

struct ServeOptions {
  std::string listen = std::string(kDefaultListen);
  std::optional<SignallingType> system;
  std::vector<std::string> names;  // NAME=PATH
  std::vector<std::string> paths;
  std::vector<std::string> limits;  // NAME=VALUE, as the analyzer takes them
  std::size_t max_connections = HttpLimits().max_connections;
};

struct ListenAddress {
  std::string host;  // as the resolver takes it: "127.0.0.1", "::1", "localhost"
  int port = 0;
};

// "HOST:PORT" or "[IPV6]:PORT", the port 0 (any free one) to 65535; nothing when malformed.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// The trunk paths of the options: the NAME=PATH ones first, then the others. Throws
// std::invalid_argument with the message for a malformed name.
std::vector<TrunkPath> TrunkPaths(const ServeOptions& options);

// listening: called with the port once the service listens (the tests' and benchmarks' hook).
int ServeRun(const ServeOptions& options, FollowedFiles& files, ServeMachine& machine,
             StandardOutput& errors, std::string_view page,
             const std::function<void(int)>& listening = {});

}  // namespace veltrano::serve
