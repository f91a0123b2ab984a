// SPDX-License-Identifier: GPL-3.0-or-later
#include "apps/serve/http_service.h"

#include <httplib.h>
#include <sys/socket.h>

#include <charconv>
#include <thread>
#include <vector>

namespace veltrano::serve {
namespace {

constexpr std::string_view kHtmlType = "text/html; charset=utf-8";
constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kTextType = "text/plain; charset=utf-8";
constexpr std::string_view kSvgType = "image/svg+xml";
constexpr std::string_view kEventStreamType = "text/event-stream";
// The exposition format's version 0.0.4, as Prometheus asks for it.
constexpr std::string_view kMetricsType = "text/plain; version=0.0.4; charset=utf-8";
// The page's scripts and styles are its own, inline; it loads nothing from elsewhere.
constexpr std::string_view kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

constexpr int kBadRequest = 400;
constexpr int kNotFound = 404;
constexpr int kMethodNotAllowed = 405;
constexpr int kPayloadTooLarge = 413;
constexpr int kUriTooLong = 414;
constexpr int kHeadersTooLarge = 431;
constexpr int kInternalError = 500;
constexpr int kUnavailable = 503;

// The library listens with a backlog of 5 connections: a burst of clients beyond it would have
// their connections dropped and tried again a second later, out of their order. The service's
// socket is given the system's largest backlog instead.
class ListeningServer : public httplib::Server {
 public:
  void WidenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
  int ListeningSocket() const { return svr_sock_; }
};

// The library's queue of connections to serve, handed to the pool.
class PoolQueue : public httplib::TaskQueue {
 public:
  explicit PoolQueue(ConnectionPool& pool) : pool_(pool) {}
  void enqueue(std::function<void()> serve) override { pool_.Enqueue(std::move(serve)); }
  void shutdown() override { pool_.Shutdown(); }

 private:
  ConnectionPool& pool_;
};

void Answer(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_content(std::string(text) + "\n", std::string(kTextType));
}

// A client refused for want of room is told when to try again.
constexpr std::string_view kRetryAfterSeconds = "1";

std::string StatusText(int status) {
  switch (status) {
    case kBadRequest:
      return "bad request";
    case kNotFound:
      return "not found";
    case kMethodNotAllowed:
      return "only GET and HEAD";
    case kPayloadTooLarge:
      return "the request is too large";
    case kUriTooLong:
      return "the URL is too long";
    case kHeadersTooLarge:
      return "too many header fields";
    case kUnavailable:
      return "too many clients, try again later";
    default:
      return "error";
  }
}

// A text that stays as it is, served from where it lies without a copy.
void Serve(httplib::Response& res, std::shared_ptr<const std::string> text, std::string_view type) {
  const std::size_t size = text->size();
  res.set_content_provider(
      size, std::string(type),
      [text = std::move(text)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(text->data() + offset, length);
      });
}

// The exposition from its pieces, gathered into writes of this size (on loopback, writes of
// 64 KiB took the scrape of 1000 trunks to 2.4 times the static body's; 256 KiB, to 1.1 times).
constexpr std::size_t kExpositionWrite = 256 * 1024;

void Serve(httplib::Response& res, std::shared_ptr<const Exposition> exposition) {
  const std::size_t size = exposition->size();
  res.set_content_provider(
      size, std::string(kMetricsType),
      [exposition = std::move(exposition)](std::size_t offset, std::size_t length,
                                           httplib::DataSink& sink) {
        std::string batch;
        batch.reserve(std::min(length, kExpositionWrite));
        const bool written = exposition->Write(offset, length, [&](std::string_view piece) {
          while (!piece.empty()) {
            const std::size_t take = std::min(piece.size(), kExpositionWrite - batch.size());
            batch.append(piece.substr(0, take));
            piece.remove_prefix(take);
            if (batch.size() == kExpositionWrite) {
              if (!sink.write(batch.data(), batch.size())) return false;
              batch.clear();
            }
          }
          return true;
        });
        return written && (batch.empty() || sink.write(batch.data(), batch.size()));
      });
}

std::string EventText(const Event& event) {
  return "id: " + std::to_string(event.sequence) + "\nevent: " + event.type +
         "\ndata: " + event.data + "\n\n";
}

// "since": a call number, 0 when not given.
std::optional<int> SinceOf(const httplib::Request& req) {
  if (!req.has_param("since")) return 0;
  const std::string text = req.get_param_value("since");
  int since = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), since);
  if (error != std::errc() || end != text.data() + text.size() || since < 0) return std::nullopt;
  return since;
}

// The whole answer to a connection beyond the limit, as the pool writes it.
std::string Refusal() {
  const std::string text = StatusText(kUnavailable) + "\n";
  return "HTTP/1.1 503 Service Unavailable\r\nRetry-After: " + std::string(kRetryAfterSeconds) +
         "\r\nContent-Type: " + std::string(kTextType) +
         "\r\nContent-Length: " + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" +
         text;
}

}  // namespace

HttpService::HttpService(Board& board, std::string_view page, HttpLimits limits)
    : board_(board),
      page_(std::make_shared<const std::string>(page)),
      limits_(limits),
      pool_(std::make_unique<ConnectionPool>(limits_.max_connections, limits_.timeout, Refusal())),
      server_(std::make_unique<ListeningServer>()) {
  server_->new_task_queue = [this] { return new PoolQueue(*pool_); };
  const auto timeout = static_cast<time_t>(limits_.timeout.count());
  server_->set_read_timeout(timeout);
  server_->set_write_timeout(timeout);
  server_->set_keep_alive_timeout(timeout);
  server_->set_payload_max_length(limits_.max_body);
  Routes();
}

HttpService::~HttpService() = default;

bool HttpService::Bind(const std::string& host, int port) {
  if (port == 0) {
    port_ = server_->bind_to_any_port(host);
  } else {
    port_ = server_->bind_to_port(host, port) ? port : -1;
  }
  if (port_ <= 0) return false;
  auto& listening = static_cast<ListeningServer&>(*server_);
  listening.WidenBacklog();
  pool_->Listen(listening.ListeningSocket());
  return true;
}

void HttpService::Run() {
  server_->listen_after_bind();
  ran_ = true;
}

void HttpService::Stop() {
  stopping_ = true;
  board_.events().Close();
  pool_->Release();
  // The library's stop is lost on a server that has not begun to listen yet.
  while (!server_->is_running() && !ran_) std::this_thread::yield();
  server_->stop();
}

void HttpService::Routes() {
  httplib::Server& s = *server_;
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    using Handled = httplib::Server::HandlerResponse;
    return Refused(req, res) ? Handled::Handled : Handled::Unhandled;
  });
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) Answer(res, res.status, StatusText(res.status));
  });
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    Answer(res, kInternalError, "the request could not be answered");
  });
  s.Get("/", [this](const httplib::Request&, httplib::Response& res) { Page(res); });
  s.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok\n", std::string(kTextType));
  });
  s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) { MetricsText(res); });
  s.Get("/api/trunks", [this](const httplib::Request&, httplib::Response& res) { Trunks(res); });
  s.Get(R"(/api/trunks/([^/]+))",
        [this](const httplib::Request& req, httplib::Response& res) { Trunk(req, res); });
  s.Get(R"(/api/trunks/([^/]+)/calls)",
        [this](const httplib::Request& req, httplib::Response& res) { Calls(req, res); });
  s.Get(R"(/api/trunks/([^/]+)/diagram\.svg)",
        [this](const httplib::Request& req, httplib::Response& res) { Diagram(req, res); });
  s.Get("/events",
        [this](const httplib::Request& req, httplib::Response& res) { Events(req, res); });
}

bool HttpService::Refused(const httplib::Request& req, httplib::Response& res) const {
  if (req.method != "GET" && req.method != "HEAD") {
    res.set_header("Allow", "GET, HEAD");
    Answer(res, kMethodNotAllowed, StatusText(kMethodNotAllowed));
    return true;
  }
  // The routes take no body: one announced is refused, and the connection closed, so that its
  // bytes are never read as a request of their own.
  const std::string length = req.get_header_value("Content-Length");
  if ((!length.empty() && length != "0") || req.has_header("Transfer-Encoding")) {
    Answer(res, kPayloadTooLarge, StatusText(kPayloadTooLarge));
    res.set_header("Connection", "close");
    return true;
  }
  if (req.headers.size() > limits_.max_headers) {
    Answer(res, kHeadersTooLarge, StatusText(kHeadersTooLarge));
    res.set_header("Connection", "close");
    return true;
  }
  return false;
}

void HttpService::Page(httplib::Response& res) const {
  res.set_header("Content-Security-Policy", std::string(kPagePolicy));
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  Serve(res, page_, kHtmlType);
}

void HttpService::MetricsText(httplib::Response& res) const { Serve(res, board_.Exposition()); }

void HttpService::Trunks(httplib::Response& res) const {
  res.set_content(board_.TrunksJson(), std::string(kJsonType));
}

void HttpService::Trunk(const httplib::Request& req, httplib::Response& res) const {
  const auto trunk = board_.TrunkJson(req.matches[1]);
  if (!trunk) return Answer(res, kNotFound, "no such trunk");
  res.set_content(*trunk, std::string(kJsonType));
}

void HttpService::Calls(const httplib::Request& req, httplib::Response& res) const {
  const std::optional<int> since = SinceOf(req);
  if (!since) return Answer(res, kBadRequest, "since: give a call number (0 or more)");
  const auto calls = board_.CallsJson(req.matches[1], *since);
  if (!calls) return Answer(res, kNotFound, "no such trunk");
  res.set_content(*calls, std::string(kJsonType));
}

void HttpService::Diagram(const httplib::Request& req, httplib::Response& res) const {
  const auto svg = board_.DiagramSvg(req.matches[1]);
  if (!svg) return Answer(res, kNotFound, "no such trunk");
  if (svg->empty()) return Answer(res, kNotFound, "no change yet");
  res.set_header("Cache-Control", "no-store");
  res.set_content(*svg, std::string(kSvgType));
}

// Server-sent events from the last one the client had (or from now), a comment now and then
// on a quiet stream; a client too far behind is told so and comes again.
void HttpService::Events(const httplib::Request& req, httplib::Response& res) {
  if (streams_.fetch_add(1) >= limits_.max_event_streams) {
    streams_.fetch_sub(1);
    res.set_header("Retry-After", std::string(kRetryAfterSeconds));
    return Answer(res, kUnavailable, StatusText(kUnavailable));
  }
  // A client that comes again goes on after the last event it had.
  std::uint64_t after = board_.events().Latest();
  if (req.has_header("Last-Event-ID")) {
    const std::string id = req.get_header_value("Last-Event-ID");
    std::uint64_t last = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), last);
    if (error == std::errc() && end == id.data() + id.size() && last <= after) after = last;
  }
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Accel-Buffering", "no");  // a reverse proxy passes each event at once
  auto position = std::make_shared<std::uint64_t>(after);
  res.set_chunked_content_provider(
      std::string(kEventStreamType),
      [this, position](std::size_t, httplib::DataSink& sink) {
        if (stopping_) return false;
        EventBatch batch = board_.events().After(*position, limits_.heartbeat);
        if (batch.closed) return false;
        if (batch.missed) {
          // Too far behind: the stream ends, and the client comes again.
          const std::string text = "event: missed\ndata: {}\n\n";
          sink.write(text.data(), text.size());
          return false;
        }
        std::string text;
        if (batch.events.empty()) text = ": still here\n\n";
        for (const Event& event : batch.events) text += EventText(event);
        if (!batch.events.empty()) *position = batch.events.back().sequence;
        return sink.write(text.data(), text.size());
      },
      [this](bool) { streams_.fetch_sub(1); });
}

}  // namespace veltrano::serve
