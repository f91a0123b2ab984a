// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP service on a loopback port, with a board fed the designed call: its routes, and a
// table of hostile requests, each answered or refused while the service goes on serving.
#include "apps/serve/http_service.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "serve_fixture.h"

namespace veltrano::serve {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view kPage = "<!doctype html><title>t</title>";

// A raw client: sends the bytes as they are, reads the answer until the service closes or the
// status line and headers are there.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval timeout{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;  // the service may close early: what it answered is read below
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
  // The status line of the answer ("HTTP/1.1 414 URI Too Long"), or what came instead.
  std::string StatusLine() {
    std::string answer;
    char buffer[4096];
    while (answer.find("\r\n") == std::string::npos) {
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer.substr(0, answer.find("\r\n"));
  }
  // The whole answer, until the service closes; what came within 20 s, so that a stream answered
  // where a refusal was expected fails the test instead of holding it.
  std::string Whole() {
    std::string answer;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (ssize_t got; std::chrono::steady_clock::now() < deadline &&
                      (got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) {
      answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class HttpServiceTest : public ::testing::Test {
 protected:
  HttpServiceTest() {
    const std::lock_guard lock(board_.mutex());
    LiveTrunk& trunk = board_.Add("ch01", "/var/lib/veltrano/ch01", 1);
    trunk.BeginFile("2026-12-24.trace");
    trunk.Take(testing::kR2Call);
  }
  void SetUp() override {
    HttpLimits limits;
    limits.max_connections = 8;
    limits.max_event_streams = 2;
    limits.timeout = std::chrono::seconds(2);
    limits.heartbeat = std::chrono::seconds(1);
    service_ = std::make_unique<HttpService>(board_, kPage, limits);
    ASSERT_TRUE(service_->Bind("127.0.0.1", 0));
    thread_ = std::thread([this] { service_->Run(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", service_->port());
    client_->set_read_timeout(10, 0);
    for (int i = 0; i < 100 && !client_->Get("/healthz"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void TearDown() override {
    service_->Stop();
    thread_.join();
  }
  bool Healthy() {
    const auto res = client_->Get("/healthz");
    return res && res->status == 200 && res->body == "ok\n";
  }

  Board board_{analysis::Limits(), testing::UtcSeconds};
  std::unique_ptr<HttpService> service_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(HttpServiceTest, RoutesAnswerWithTheirContent) {
  struct Case {
    std::string path;
    int status;
    std::string type;
    std::string body_has;
  };
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/healthz", 200, "text/plain; charset=utf-8", "ok"},
      {"/metrics", 200, "text/plain; version=0.0.4; charset=utf-8",
       R"(veltrano_calls_total{outcome="answered",trunk="ch01"} 1)"},
      {"/api/trunks", 200, "application/json", R"("trunk":"ch01")"},
      {"/api/trunks/ch01", 200, "application/json", R"("phase":"idle")"},
      {"/api/trunks/ch01/calls", 200, "application/json", R"("number":1)"},
      {"/api/trunks/ch01/calls?since=0", 200, "application/json", R"("metering_pulses":3)"},
      {"/api/trunks/ch01/calls?since=1", 200, "application/json", "[]"},
      {"/api/trunks/ch01/calls?since=x", 400, "text/plain; charset=utf-8", "since"},
      {"/api/trunks/ch01/calls?since=-1", 400, "text/plain; charset=utf-8", "since"},
      {"/api/trunks/ch01/diagram.svg", 200, "image/svg+xml", "<svg"},
      {"/api/trunks/nosuch", 404, "text/plain; charset=utf-8", "no such trunk"},
      {"/api/trunks/nosuch/calls", 404, "text/plain; charset=utf-8", "no such trunk"},
      {"/index.html", 404, "text/plain; charset=utf-8", "not found"},
  };
  for (const Case& c : cases) {
    const auto res = client_->Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_THAT(res->body, HasSubstr(c.body_has)) << c.path;
  }
  // A range of the exposition is that stretch of the whole.
  const std::string metrics = client_->Get("/metrics")->body;
  const auto range = client_->Get("/metrics", {{"Range", "bytes=100-299"}});
  ASSERT_TRUE(range);
  EXPECT_EQ(range->status, 206);
  EXPECT_EQ(range->body, metrics.substr(100, 200));
  const auto page = client_->Get("/");
  EXPECT_THAT(page->get_header_value("Content-Security-Policy"), HasSubstr("default-src 'none'"));
}

// Hostile requests: each is answered with a 4xx or 5xx (or the connection is closed) and the
// service goes on answering the others.
TEST_F(HttpServiceTest, HostileRequestsAreRefusedAndTheServiceGoesOn) {
  std::string many_headers = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 100; ++i) many_headers += "X-" + std::to_string(i) + ": y\r\n";
  many_headers += "\r\n";
  struct Case {
    std::string what;
    std::string request;
    std::string status;  // the start of the status line; empty: the connection is closed
  };
  const Case cases[] = {
      {"a long URL", "GET /" + std::string(20'000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 414"},
      {"an unknown method", "BREW / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
      {"a method that writes", "POST /api/trunks HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 405"},
      {"DELETE", "DELETE /api/trunks/ch01 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405"},
      {"a body on a GET",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + std::string(100, 'x'),
       "HTTP/1.1 413"},
      {"a path out of the tree", "GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 404"},
      {"an encoded path out of the tree",
       "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
      {"a trunk name out of the tree",
       "GET /api/trunks/..%2F..%2Fetc%2Fpasswd/calls HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
      {"a huge header",
       "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20'000, 'b') + "\r\n\r\n",
       "HTTP/1.1 400"},
      {"many header fields", many_headers, "HTTP/1.1 431"},
      {"no HTTP at all", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15),
       "HTTP/1.1 400"},
      {"a NUL in the path", std::string("GET /heal\0thz HTTP/1.1\r\nHost: x\r\n\r\n", 35),
       "HTTP/1.1 400"},
      {"a chunked body on a GET",
       "GET /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
       "HTTP/1.1 413"},
  };
  for (const Case& c : cases) {
    RawClient raw(service_->port());
    ASSERT_TRUE(raw.connected()) << c.what;
    raw.Send(c.request);
    const std::string status = raw.StatusLine();
    if (c.status.empty()) {
      EXPECT_EQ(status, "") << c.what;
    } else {
      EXPECT_THAT(status, StartsWith(c.status)) << c.what;
    }
    EXPECT_TRUE(Healthy()) << "after " << c.what;
  }
}

// Waits until the service serves `count` connections: those accepted and handed to a worker.
void AwaitConnections(HttpService& service, std::size_t count) {
  for (int i = 0; i < 10'000 && service.connections() != count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(service.connections(), count);
}

// Connections that each send a request at once: none may be lost.
std::vector<std::string> Burst(int port, int count, std::string_view request) {
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < count; ++i) clients.push_back(std::make_unique<RawClient>(port));
  for (auto& client : clients) client->Send(request);
  std::vector<std::string> answers;
  for (auto& client : clients) answers.push_back(client->Whole());
  return answers;
}

constexpr std::string_view kHealthz =
    "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

// As many idle connections as the service serves: those beyond are refused at once with 503
// and when to try again, the ones held are still served, and once they go a burst of as many
// requests as the limit is served whole.
TEST_F(HttpServiceTest, ConnectionsBeyondTheLimitAreRefusedAndNoneWithinIsLost) {
  AwaitConnections(*service_, 0);
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<RawClient>(service_->port()));
  AwaitConnections(*service_, 8);
  for (const std::string& answer : Burst(service_->port(), 40, kHealthz)) {
    EXPECT_THAT(answer, StartsWith("HTTP/1.1 503 Service Unavailable\r\n"));
    EXPECT_THAT(answer, HasSubstr("\r\nRetry-After: 1\r\n"));
    EXPECT_THAT(answer, HasSubstr("\r\n\r\ntoo many clients, try again later\n"));
  }
  // The connections held go on.
  idle.front()->Send(kHealthz);
  EXPECT_THAT(idle.front()->Whole(), StartsWith("HTTP/1.1 200"));
  idle.clear();
  AwaitConnections(*service_, 0);
  for (const std::string& answer : Burst(service_->port(), 8, kHealthz)) {
    EXPECT_THAT(answer, StartsWith("HTTP/1.1 200"));
    EXPECT_THAT(answer, ::testing::EndsWith("\r\n\r\nok\n"));
  }
  EXPECT_TRUE(Healthy());
}

// /events: each object of the analysis as an event with the trunk's name; a client that stops
// reading does not hold the others back, and the streams beyond the limit are refused.
TEST_F(HttpServiceTest, EventStreamCarriesTheTrunksObjects) {
  std::string received;
  std::thread reader([&] {
    httplib::Client events("127.0.0.1", service_->port());
    events.set_read_timeout(10, 0);
    events.Get("/events", [&](const char* data, std::size_t length) {
      received.append(data, length);
      return received.find("event: call") == std::string::npos;
    });
  });
  // Once the stream is open, the next day's call.
  for (int i = 0; i < 500 && board_.events().Latest() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    const std::lock_guard lock(board_.mutex());
    std::string next(testing::kR2Call);
    next.replace(next.find("2026-12-24"), 10, "2026-12-25");
    LiveTrunk& trunk = *board_.Find("ch01");
    trunk.BeginFile("2026-12-25.trace");
    trunk.Take(next);
  }
  reader.join();
  EXPECT_THAT(received, HasSubstr("event: change\ndata: {\"type\":\"change\",\"trunk\":\"ch01\","));
  EXPECT_THAT(received, HasSubstr(R"("type":"call","trunk":"ch01","number":2)"));
  EXPECT_TRUE(Healthy());
}

TEST_F(HttpServiceTest, StalledAndSurplusEventStreams) {
  // A client that asks for the stream and never reads it, while many events come.
  RawClient stalled(service_->port());
  stalled.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  // Its stream counts once the service has answered it (its head read, nothing after it): only
  // then is a third one surplus.
  EXPECT_THAT(stalled.StatusLine(), StartsWith("HTTP/1.1 200"));
  RawClient second(service_->port());
  second.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_THAT(second.StatusLine(), StartsWith("HTTP/1.1 200"));
  RawClient surplus(service_->port());
  surplus.Send("GET /events HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string refused = surplus.Whole();
  EXPECT_THAT(refused, StartsWith("HTTP/1.1 503"));
  EXPECT_THAT(refused, HasSubstr("\r\nRetry-After: 1\r\n"));
  // Far more than the socket's buffers hold: the stalled stream's writes block until its
  // timeout, the others' go on.
  const std::string big(64 * 1024, 'x');
  for (int i = 0; i < 200; ++i) board_.events().Publish("change", big);
  EXPECT_TRUE(Healthy());
  // The two streams count against the limit of 8: a burst of the 6 left is served whole.
  AwaitConnections(*service_, 2);
  for (const std::string& answer : Burst(service_->port(), 6, kHealthz)) {
    EXPECT_THAT(answer, StartsWith("HTTP/1.1 200"));
  }
  const auto metrics = client_->Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
}

}  // namespace
}  // namespace veltrano::serve
