// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/serve_run.h"

#include <charconv>
#include <stdexcept>
#include <thread>

#include "engine/limits.h"

namespace veltrano::serve {
namespace {

// Turns the options into a running service. Limits, trunk paths and listen address are checked
// first, then a first rescan runs through the follower and the HTTP service binds its port. From
// there the service runs on a thread of its own, while the calling thread waits on the machine and
// hands changed paths or reread requests to the follower. Both sides work on the same board.
constexpr int kLargestPort = 65535;

bool GoodName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  for (const char c : name) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and fail as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  // The last colon splits, so "[::1]:9750" gives "[::1]" and "9750". A colon in first place means
  // an empty host, refused before host.front() is read.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return std::nullopt;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;  // an IPv6 address goes in brackets
  }
  int port = -1;
  const auto [end, error] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars accepts a minus sign and stops at the first non-digit, so "-1" is caught by the
  // range and "80x" by the end pointer.
  if (error != std::errc() || end != port_text.data() + port_text.size() || port < 0 ||
      port > kLargestPort || port_text.empty()) {
    return std::nullopt;
  }
  return ListenAddress{std::string(host), port};
}

std::vector<TrunkPath> TrunkPaths(const ServeOptions& options) {
  std::vector<TrunkPath> paths;
  for (const std::string& setting : options.names) {
    // The first equals sign splits, so "a=b=c" names the path "b=c" a. An empty name gets past
    // this check and is refused by GoodName.
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos || equals + 1 == setting.size()) {
      throw std::invalid_argument("--name " + setting + ": give NAME=PATH");
    }
    const std::string name = setting.substr(0, equals);
    if (!GoodName(name)) {
      throw std::invalid_argument("--name " + setting +
                                  ": a name is printable text that neither starts nor ends with /");
    }
    paths.push_back({name, setting.substr(equals + 1)});
  }
  for (const std::string& path : options.paths) paths.push_back({std::nullopt, path});
  return paths;
}

int ServeRun(const ServeOptions& options, FollowedFiles& files, ServeMachine& machine,
             StandardOutput& errors, std::string_view page,
             const std::function<void(int)>& listening) {
  auto say = [&errors](const std::string& message) {
    errors.Write(std::string(kServeProgramName) + ": " + message + "\n");
  };
  analysis::Limits limits;
  std::vector<TrunkPath> paths;
  // Parsed here but reported only after the limits and names, whose messages come first.
  std::optional<ListenAddress> address = ParseListenAddress(options.listen);
  try {
    for (const std::string& setting : options.limits) limits.Apply(setting);
    limits.CheckRanges();
    paths = TrunkPaths(options);
  } catch (const analysis::AnalysisError& error) {
    say(error.what());
    return kServeExitBadUsage;
  } catch (const std::invalid_argument& error) {
    say(error.what());
    return kServeExitBadUsage;
  }
  if (!address) {
    say("--listen " + options.listen + ": give HOST:PORT or [IPV6]:PORT, the port 0 to 65535");
    return kServeExitBadUsage;
  }
  if (paths.empty()) {
    say("give the recordings to follow: PATH or --name NAME=PATH");
    return kServeExitBadUsage;
  }

  Board board(limits, [&machine](std::int64_t time, bool dated) -> std::optional<double> {
    if (!dated) return std::nullopt;
    return machine.UnixSeconds(time);
  });
  Follower follower(board, files, machine, paths, options.system);
  // A name used twice ends the run here, before anything listens; in the loop below it is only
  // reported.
  const std::vector<std::string> twice = follower.Rescan();
  if (!twice.empty()) {
    say("two trunks are named " + twice.front() + ": name them with --name NAME=PATH");
    return kServeExitBadUsage;
  }

  HttpLimits http;
  http.max_connections = options.max_connections;
  // Half the connections, rounded down but at least one: 9 gives 4, and 1 gives 1.
  http.max_event_streams = std::max<std::size_t>(1, options.max_connections / 2);
  HttpService service(board, page, http);
  if (!service.Bind(address->host, address->port)) {
    say("cannot listen on " + options.listen + ": the address is in use or not this machine's");
    return kServeExitBadUsage;
  }
  std::thread serving([&service] { service.Run(); });
  // ParseListenAddress took the brackets off an IPv6 host; the URL needs them back.
  const bool v6 = address->host.find(':') != std::string::npos;
  const std::size_t count = board.trunks().size();
  say("following " + std::to_string(count) + (count == 1 ? " trunk" : " trunks") + " on http://" +
      (v6 ? "[" + address->host + "]" : address->host) + ":" + std::to_string(service.port()) +
      "/");
  // The default is an empty function, and calling that would throw.
  if (listening) listening(service.port());

  std::vector<std::string> changed;
  for (;;) {
    const ServeMachine::Woken woken = machine.Wait(changed);
    if (woken == ServeMachine::Woken::kStop) break;
    if (woken == ServeMachine::Woken::kReread) {
      for (const std::string& name : follower.Rescan()) {
        say("two trunks are named " + name + ": the second is left out");
      }
      continue;
    }
    for (const std::string& path : changed) follower.Changed(path);
  }
  // Stop comes before join, which waits for Run to return. The thread uses the local service and
  // board, so it must end before they are destroyed.
  service.Stop();
  serving.join();
  return kServeExitDone;
}

}  // namespace veltrano::serve
