// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-serve as its users run it: following the folder a recorder writes while it plays a
// designed trace, scraped by a real Prometheus server (on a free port, with a scratch
// configuration and storage), whose HTTP API then shows the calls, metering pulses and findings
// that veltrano-analyze reports for the same recording; its exposition passes
// `promtool check metrics`; SIGHUP finds a new trunk; SIGTERM ends it with status 0. A span the
// recorder wrote from a generated capture has its alarms and lost packets on /metrics.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "doubles/e1_streams.h"
#include "e2e/harness.h"

namespace veltrano::e2e {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Two R2 calls: the first answered, with two metering pulses, cleared back; the second
// acknowledged only after 1.5 s (over the seizure-acknowledgement limit: a timing finding) and
// cleared forward unanswered. The first change comes 3 s after the start.
constexpr std::string_view kTwoCalls =
    "10:00:00.00 20\n"
    "10:00:03.00 A0\n"
    "10:00:03.50 B0\n"
    "10:00:04.50 90\n"
    "10:00:05.50 80\n"
    "10:00:05.80 90\n"
    "10:00:06.80 80\n"
    "10:00:07.10 90\n"
    "10:00:08.10 B0\n"
    "10:00:09.10 30\n"
    "10:00:10.10 20\n"
    "10:00:11.10 A0\n"
    "10:00:12.60 B0\n"
    "10:00:13.60 30\n"
    "10:00:14.60 20\n";

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool Eventually(const std::function<bool()>& condition, std::chrono::seconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(200ms);
  }
  return condition();
}

class ServeE2eTest : public ::testing::Test {
 protected:
  RunOptions Options(std::string binary, std::vector<std::string> arguments,
                     const std::string& log) {
    RunOptions options;
    options.binary = std::move(binary);
    options.arguments = std::move(arguments);
    options.environment = {{"LANG", "C.UTF-8"}, {"TZ", "UTC"}};
    options.work_dir = drive_.work_dir();
    options.stderr_file = drive_.base() / log;
    options.stdout_file = drive_.base() / (log + ".out");
    return options;
  }
  // The designed calls of the span generator as a capture with the faults of `design`, recorded
  // into the folder `span` with the recorder's `options` besides.
  void RecordSpan(const e1_streams::SatopDesign& design, const std::filesystem::path& span,
                  std::vector<std::string> options) {
    const std::vector<e1_streams::ChannelCourse> courses = e1_streams::DesignedCalls();
    const auto forward = e1_streams::BuildDirection(courses, e1::Direction::kForward,
                                                    e1_streams::kDesignedCallFrames);
    const auto backward = e1_streams::BuildDirection(courses, e1::Direction::kBackward,
                                                     e1_streams::kDesignedCallFrames);
    const auto capture = drive_.base() / "span.pcap";
    WriteBytes(capture, e1_streams::BuildSatopPcap(forward, backward, design));
    std::filesystem::create_directories(span);
    options.insert(options.end(), {"--port", "satop:" + capture.string(), span.string()});
    Program recorder(Options(VELTRANO_RECORD_BINARY, std::move(options), "record.log"));
    ASSERT_EQ(recorder.WaitExit(), 0) << ReadBytes(drive_.base() / "record.log").value_or("");
  }
  // The service's /metrics, kept as `name`, passes `promtool check metrics`.
  void ExpectPromtoolAccepts(httplib::Client& api, const std::string& name) {
    const auto metrics = api.Get("/metrics");
    ASSERT_TRUE(metrics);
    RunOptions check = Options(VELTRANO_PROMTOOL, {"check", "metrics"}, "promtool.log");
    check.stdin_file = drive_.WriteAside(name, metrics->body);
    Program promtool(check);
    EXPECT_EQ(promtool.WaitExit(), 0) << ReadBytes(drive_.base() / "promtool.log").value_or("")
                                      << ReadBytes(drive_.base() / "promtool.log.out").value_or("");
  }
  // The port veltrano-serve took, from its line on standard error.
  int ServePort(Program& serve) {
    const std::regex line(R"(on http://127\.0\.0\.1:(\d+)/)");
    std::smatch match;
    std::string text;
    serve.WaitFor([&] {
      text = ReadBytes(drive_.base() / "serve.log").value_or("");
      return std::regex_search(text, match, line);
    });
    return match.empty() ? 0 : std::stoi(match[1]);
  }
  // The value of a PromQL query that gives one number, or nothing yet.
  std::optional<double> Query(httplib::Client& prometheus, const std::string& query) {
    const auto res = prometheus.Get("/api/v1/query", httplib::Params{{"query", query}}, {});
    if (!res || res->status != 200) return std::nullopt;
    const json answer = json::parse(res->body, nullptr, false);
    if (answer.is_discarded() || answer["data"]["result"].empty()) return std::nullopt;
    return std::stod(answer["data"]["result"][0]["value"][1].get<std::string>());
  }

  TempDrive drive_;
};

TEST_F(ServeE2eTest, PrometheusScrapesWhatTheAnalyzerReports) {
  if (std::string(VELTRANO_PROMETHEUS).empty() || std::string(VELTRANO_PROMTOOL).empty()) {
    GTEST_SKIP() << "prometheus and promtool (Debian package prometheus) are not installed";
  }
  const auto trunks = drive_.base() / "trunks";
  const auto demo = trunks / "demo";
  std::filesystem::create_directories(demo);
  const auto trace = drive_.WriteAside("two-calls.trace", kTwoCalls);

  Program recorder(Options(VELTRANO_RECORD_BINARY,
                           {"--daily", "--port", "play:" + trace.string(), demo.string()},
                           "record.log"));
  Program serve(Options(VELTRANO_SERVE_BINARY,
                        {"--system", "1", "--listen", "127.0.0.1:0", trunks.string()},
                        "serve.log"));
  const int port = ServePort(serve);
  ASSERT_GT(port, 0) << ReadBytes(drive_.base() / "serve.log").value_or("");

  const int prometheus_port = FreePort();
  const auto config =
      drive_.WriteAside("prometheus.yml",
                        "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                        "scrape_configs:\n  - job_name: veltrano\n"
                        "    static_configs:\n      - targets: ['127.0.0.1:" +
                            std::to_string(port) + "']\n");
  Program prometheus(Options(
      VELTRANO_PROMETHEUS,
      {"--config.file=" + config.string(),
       "--storage.tsdb.path=" + (drive_.base() / "tsdb").string(),
       "--web.listen-address=127.0.0.1:" + std::to_string(prometheus_port), "--log.level=warn"},
      "prometheus.log"));

  httplib::Client api("127.0.0.1", port);
  ASSERT_TRUE(Eventually(
      [&] {
        const auto res = api.Get("/api/trunks/demo");
        return res && res->status == 200 && json::parse(res->body)["calls"] == 2 &&
               json::parse(res->body)["phase"] == "idle";
      },
      40s))
      << "the trunk did not follow the recording: "
      << (api.Get("/api/trunks") ? api.Get("/api/trunks")->body : std::string("no answer"));

  // What the analyzer reports of the same recording.
  std::vector<std::filesystem::path> days;
  for (const auto& entry : std::filesystem::directory_iterator(demo)) days.push_back(entry.path());
  ASSERT_EQ(days.size(), 1u);
  const auto report = drive_.base() / "analysis.jsonl";
  Program analyze(
      Options(VELTRANO_ANALYZE_BINARY,
              {"--system", "1", "--format", "jsonl", "-o", report.string(), days.front().string()},
              "analyze.log"));
  ASSERT_EQ(analyze.WaitExit(), 0) << ReadBytes(drive_.base() / "analyze.log").value_or("");
  const std::string lines = ReadBytes(report).value_or("");
  const json summary = json::parse(lines.substr(lines.rfind("{\"type\":\"summary\"")));
  ASSERT_EQ(summary["calls"], 2) << lines;
  ASSERT_EQ(summary["anomalies_by_kind"]["timing"], 1) << lines;

  httplib::Client prom("127.0.0.1", prometheus_port);
  struct Expected {
    std::string query;
    double value;
  };
  const Expected expected[] = {
      {R"(veltrano_calls_total{trunk="demo",outcome="answered"})", summary["answered"]},
      {R"(veltrano_calls_total{trunk="demo",outcome="not_answered"})", summary["not_answered"]},
      {R"(veltrano_metering_pulses_total{trunk="demo"})", summary["metering_pulses"]},
      {R"(veltrano_findings_total{trunk="demo",kind="timing"})",
       summary["anomalies_by_kind"]["timing"]},
      {R"(sum(veltrano_findings_total{trunk="demo"}))", summary["anomalies"]},
      {R"(veltrano_changes_total{trunk="demo"})", summary["changes"]},
      {R"(veltrano_seizure_ack_seconds_count{trunk="demo"})", 2},
      {R"(veltrano_phase{trunk="demo",phase="idle"})", 1},
      {R"(veltrano_line_code{trunk="demo"})", 2},
  };
  for (const Expected& e : expected) {
    std::optional<double> value;
    EXPECT_TRUE(Eventually(
        [&] {
          value = Query(prom, e.query);
          return value == e.value;
        },
        30s))
        << e.query << " is " << (value ? std::to_string(*value) : "missing") << ", not " << e.value
        << "\n"
        << ReadBytes(drive_.base() / "prometheus.log").value_or("");
  }
  // The last change is the recording's, a moment ago.
  const std::optional<double> last =
      Query(prom, R"(time() - veltrano_last_change_timestamp_seconds{trunk="demo"})");
  ASSERT_TRUE(last);
  EXPECT_GE(*last, -5);
  EXPECT_LT(*last, 120);

  // The exposition passes promtool's own check.
  ExpectPromtoolAccepts(api, "metrics.txt");

  // SIGHUP: a trunk that appeared in the folder since is found.
  std::filesystem::create_directories(trunks / "second");
  serve.Signal(SIGHUP);
  EXPECT_TRUE(Eventually(
      [&] { return api.Get("/api/trunks/second") && api.Get("/api/trunks/second")->status == 200; },
      10s));

  for (Program* program : {&prometheus, &recorder}) program->Signal(SIGTERM);
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.WaitExit(), 0) << ReadBytes(drive_.base() / "serve.log").value_or("");
  EXPECT_EQ(recorder.WaitExit(), 0);
  EXPECT_EQ(prometheus.WaitExit(30s), 0);
}

// A span recorded with --daily: each channel a folder of day files, followed in its latest day
// (the capture crosses midnight: channel 1 goes on in the second day's file), and its one
// span.events exported.
TEST_F(ServeE2eTest, ADailySpanFolderIsFollowedInEachChannelsLatestDay) {
  e1_streams::SatopDesign design{.start_us = 1'798'156'770'000'000};  // 23:59:30 UTC
  design.forward.lost_packets = {20'000, 40'000};
  const auto span = drive_.base() / "west";
  ASSERT_NO_FATAL_FAILURE(RecordSpan(design, span, {"--daily"}));

  Program serve(Options(VELTRANO_SERVE_BINARY,
                        {"--system", "1", "--listen", "127.0.0.1:0", span.string()}, "serve.log"));
  const int port = ServePort(serve);
  ASSERT_GT(port, 0) << ReadBytes(drive_.base() / "serve.log").value_or("");
  httplib::Client api("127.0.0.1", port);
  EXPECT_TRUE(Eventually(
      [&] {
        const auto res = api.Get("/metrics");
        return res && res->body.find(R"(veltrano_span_packets_lost_total{direction="forward",)"
                                     R"(span="west"} 2)") != std::string::npos;
      },
      20s));
  for (const auto& [trunk, day] : {std::pair{"ch01", "2026-12-25"}, {"ch02", "2026-12-24"}}) {
    const auto res = api.Get(std::string("/api/trunks/") + trunk);
    ASSERT_TRUE(res && res->status == 200) << trunk;
    const json shown = json::parse(res->body);
    EXPECT_EQ(shown["file"], (span / trunk / (std::string(day) + ".trace")).string()) << trunk;
    EXPECT_EQ(shown["code"], 2) << trunk;  // idle again at the end
  }
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.WaitExit(), 0) << ReadBytes(drive_.base() / "serve.log").value_or("");
}

// A span recorded from a capture with a packet lost and a pair swapped: veltrano-serve follows its
// span.events beside the channels, and an alarm written to it later stands on /metrics and on the
// channels' trunks.
TEST_F(ServeE2eTest, TheSpansAlarmsAreExported) {
  e1_streams::SatopDesign design;
  design.forward.lost_packets = {20'000};
  design.backward.swapped_packets = {30'000};
  const auto span = drive_.base() / "east";
  ASSERT_NO_FATAL_FAILURE(RecordSpan(design, span, {}));

  Program serve(Options(VELTRANO_SERVE_BINARY,
                        {"--system", "1", "--listen", "127.0.0.1:0", span.string()}, "serve.log"));
  const int port = ServePort(serve);
  ASSERT_GT(port, 0) << ReadBytes(drive_.base() / "serve.log").value_or("");
  httplib::Client api("127.0.0.1", port);
  const auto shows = [&](const std::string& series) {
    const auto res = api.Get("/metrics");
    return res && res->body.find(series) != std::string::npos;
  };
  for (const char* series :
       {R"(veltrano_span_packets_lost_total{direction="forward",span="east"} 1)",
        R"(veltrano_span_packets_reordered_total{direction="backward",span="east"} 1)",
        R"(veltrano_span_alarm{alarm="frame-alignment-lost",direction="forward",span="east"} 0)"}) {
    EXPECT_TRUE(Eventually([&] { return shows(series); }, 20s))
        << series << " is not in\n"
        << (api.Get("/metrics") ? api.Get("/metrics")->body : std::string("no answer"));
  }

  {
    std::ofstream events(span / "span.events", std::ios::app);
    events << "10:30:00.000000 ais backward raised\n";
  }
  EXPECT_TRUE(Eventually(
      [&] {
        return shows(R"(veltrano_span_alarm{alarm="ais",direction="backward",span="east"} 1)");
      },
      20s));
  const auto trunk = api.Get("/api/trunks/ch01");
  ASSERT_TRUE(trunk && trunk->status == 200);
  EXPECT_EQ(json::parse(trunk->body)["span_alarms"], "ais backward");

  if (!std::string(VELTRANO_PROMTOOL).empty()) ExpectPromtoolAccepts(api, "span-metrics.txt");
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.WaitExit(), 0) << ReadBytes(drive_.base() / "serve.log").value_or("");
}

// Bad settings are refused with one line and status 2, before anything is served.
TEST_F(ServeE2eTest, BadSettingsAreRefusedWithOneLine) {
  const auto folder = drive_.base() / "t";
  std::filesystem::create_directories(folder / "a");
  std::filesystem::create_directories(drive_.base() / "u" / "a");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{}, "give the recordings to follow"},
      {{"--listen", "9750", folder.string()}, "--listen 9750: give HOST:PORT"},
      {{"--listen", "127.0.0.1:70000", folder.string()}, "--listen 127.0.0.1:70000"},
      {{"--listen", "192.0.2.1:9750", folder.string()}, "cannot listen on 192.0.2.1:9750"},
      {{"--limit", "nonsense=1", folder.string()}, "nonsense"},
      {{"--name", "=x", folder.string()}, "--name =x"},
      {{"--system", "4", folder.string()}, "--system"},
      {{"--system", "nothere.json", folder.string()}, "--system nothere.json: no such file"},
      {{"--listen", "127.0.0.1:0", (folder / "a").string(), (drive_.base() / "u" / "a").string()},
       "two trunks are named a"},
  };
  for (const Case& c : cases) {
    Program serve(Options(VELTRANO_SERVE_BINARY, c.arguments, "bad.log"));
    EXPECT_EQ(serve.WaitExit(), 2) << c.message;
    const std::string said = ReadBytes(drive_.base() / "bad.log").value_or("");
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

}  // namespace
}  // namespace veltrano::e2e
