// SPDX-License-Identifier: GPL-3.0-or-later
// The program's HTTP service, read-only, through cpp-httplib: nothing but its routes (no file is
// served by name), GET and HEAD only, and limits on what a client may send and hold.
//
//   /                                the page, every asset in it
//   /events                          server-sent events: the analysis' objects of every trunk
//   /api/trunks                      the state of every trunk (JSON)
//   /api/trunks/NAME                 the state of one
//   /api/trunks/NAME/calls?since=N   its recent calls numbered above N (JSON)
//   /api/trunks/NAME/diagram.svg     the timing diagram of its call in progress or last call
//   /metrics                         the Prometheus text exposition format
//   /healthz                         "ok"
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "apps/serve/board.h"
#include "platform/net/connection_pool.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace veltrano::serve {

struct HttpLimits {
  std::size_t max_body = 0;            // a GET carries none
  std::size_t max_headers = 64;        // header fields of a request (431 beyond)
  std::size_t max_connections = 64;    // served at once, /events clients too (503 beyond)
  std::size_t max_event_streams = 32;  // /events clients at once (503 beyond)
  std::chrono::seconds timeout{5};     // to read a request, to write a piece, to keep alive
  std::chrono::seconds heartbeat{15};  // a comment on a quiet event stream
};

class HttpService {
 public:
  HttpService(Board& board, std::string_view page, HttpLimits limits = {});
  ~HttpService();

  // Binds the address ("127.0.0.1", "::1", "0.0.0.0"); port 0 takes a free one. False when the
  // address cannot be had.
  bool Bind(const std::string& host, int port);
  int port() const { return port_; }
  // Connections being served.
  std::size_t connections() { return pool_->connections(); }
  // Serves until Stop(). Stop() may come before Run has begun to listen: it waits for that.
  void Run();
  void Stop();

 private:
  void Routes();
  // What every request passes before its route: GET and HEAD only, no body, few header fields.
  // True when it has been answered.
  bool Refused(const httplib::Request& req, httplib::Response& res) const;
  // The routes, one each.
  void Page(httplib::Response& res) const;
  void MetricsText(httplib::Response& res) const;
  void Trunks(httplib::Response& res) const;
  void Trunk(const httplib::Request& req, httplib::Response& res) const;
  void Calls(const httplib::Request& req, httplib::Response& res) const;
  void Diagram(const httplib::Request& req, httplib::Response& res) const;
  void Events(const httplib::Request& req, httplib::Response& res);
  Board& board_;
  std::shared_ptr<const std::string> page_;
  HttpLimits limits_;
  std::unique_ptr<ConnectionPool> pool_;
  std::unique_ptr<httplib::Server> server_;
  std::atomic<std::size_t> streams_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> ran_{false};  // Run has returned
  int port_ = 0;
};

}  // namespace veltrano::serve
