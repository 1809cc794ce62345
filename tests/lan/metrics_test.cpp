// Two headless stations on a LAN of namespaces, each serving its metrics: the other station's
// gauge reads 1 while it runs, through the ageing passes, and the scrape passes promtool; once
// that station is killed, its gauge reads 0 and the log has its down line within 14 seconds.
#include <signal.h>

#include <cstdio>

#include "tests/support/metrics_scrape.h"
#include "tests/support/monitor_lan.h"

namespace {

class TwoStationsWithMetrics : public MonitorLan {
 protected:
  void SetUp() override { BuildLan(2, false); }
};

TEST_F(TwoStationsWithMetrics, OtherStationUpWhileItRunsAndDownWithin14sOfItsEnd) {
  const std::vector<std::string> metrics = {"env", "PELLORIN_METRICS=127.0.0.1:9138"};
  Start(1, metrics);
  Start(2, metrics);
  ASSERT_GE(WaitForFullLists({1, 2}), 0);

  std::vector<std::string> log;
  const std::string url = MetricsUrl(Station(1).Process(), 5000, &log);
  ASSERT_EQ(url, "http://127.0.0.1:9138/metrics");
  const std::vector<std::string> in_host1 = {"ip", "netns", "exec", Lan().Host(1)};
  const std::string other = NodeAddress(2, 0);
  const auto other_up = [&]() -> std::optional<double> {
    return SampleValue(ScrapeMetrics(url, in_host1), "pellorin_station_up", "node", other);
  };
  const auto read_log = [&](int timeout_ms) {
    while (auto line = Station(1).Process().ReadLine(Subprocess::Stream::kErr, timeout_ms))
      log.push_back(*line);
  };
  const auto logged = [&](const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  };

  const std::string text = ScrapeMetrics(url, in_host1);
  EXPECT_EQ(SampleValue(text, "pellorin_station_up", "node", other), 1) << text;
  EXPECT_EQ(SampleValue(text, "pellorin_station_up", "name", "HOST1"), 1) << text;
  EXPECT_EQ(PromtoolProblems(text), "");

  // Through at least one ageing pass the running station stays up and nothing is logged of it
  // but its first hearing.
  const std::string station2 = "LANA 00, HOST2, node " + other;
  for (auto start = std::chrono::steady_clock::now(); MillisecondsSince(start) < 9000;) {
    EXPECT_EQ(other_up(), 1);
    read_log(250);
  }
  EXPECT_TRUE(logged("station first heard: " + station2));
  EXPECT_FALSE(logged("station down: " + station2));

  Station(2).Signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  long gauge_ms = -1, line_ms = -1;
  while (MillisecondsSince(killed) < 14000 && (gauge_ms < 0 || line_ms < 0)) {
    if (gauge_ms < 0 && other_up() == 0) gauge_ms = MillisecondsSince(killed);
    read_log(100);
    if (line_ms < 0 && logged("station down: " + station2)) line_ms = MillisecondsSince(killed);
  }
  EXPECT_GE(gauge_ms, 0) << "the gauge still read 1 14 s after the station was killed";
  EXPECT_GE(line_ms, 0) << "no down line in 14 s";
  std::printf("station killed: gauge 0 after %ld ms, down line after %ld ms\n", gauge_ms, line_ms);
  EXPECT_EQ(SampleValue(ScrapeMetrics(url, in_host1), "pellorin_station_up", "name", "HOST1"), 1);
}

}  // namespace
