// Two headless stations on a LAN of namespaces, each serving its metrics: the other station's
// gauge reads 1 while it runs, through the ageing passes, and the scrape passes promtool; once
// that station is killed, its gauge reads 0 and the log has its down line within 14 seconds.
// A station's metrics about itself count each datagram it drops by the reason, where the
// service or the program decided it. A host on two LANs ties each LANA to its interface and
// address, and each station to the address its datagrams come from.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "tests/support/metrics_scrape.h"
#include "tests/support/monitor_lan.h"
#include "tests/support/rfc1002_datagram.h"

namespace {

// Two stations, each serving its metrics on its own host's loopback.
class StationsWithMetrics : public MonitorLan {
 protected:
  // Starts both and waits until each lists both; returns station 1's metrics address, its
  // standard error so far in `log`.
  std::string StartBoth(std::vector<std::string>* log) {
    const std::vector<std::string> metrics = {"env", kHostMetricsSetting};
    Start(1, metrics);
    Start(2, metrics);
    if (WaitForFullLists({1, 2}) < 0) return "";
    return MetricsUrl(Station(1).Process(), 5000, log);
  }
};

class TwoStationsWithMetrics : public StationsWithMetrics {
 protected:
  void SetUp() override { BuildLan(2, false); }
};

TEST_F(TwoStationsWithMetrics, OtherStationUpWhileItRunsAndDownWithin14sOfItsEnd) {
  std::vector<std::string> log;
  const std::string url = StartBoth(&log);
  ASSERT_EQ(url, kHostMetricsUrl);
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
  // Each station by the address its datagrams come from.
  EXPECT_EQ(SampleValue(text, "pellorin_station_up", "address", "10.213.0.1"), 1) << text;
  EXPECT_EQ(SampleValue(text, "pellorin_station_up", "address", "10.213.0.2"), 1) << text;
  EXPECT_EQ(PromtoolProblems(text), "");

  // Through at least one ageing pass the running station stays up and nothing is logged of it
  // but its first hearing.
  const std::string station2 = "LANA 00, HOST2, node " + other + ", address 10.213.0.2";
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

// Host 2 sends station 1 one datagram of each kind it must drop; each is counted once under its
// reason, beside the datagrams it took (its own among them) and the figures of the process.
TEST_F(TwoStationsWithMetrics, DroppedDatagramsAreCountedByReason) {
  Start(1, {"env", kHostMetricsSetting});
  ASSERT_TRUE(Station(1).WaitForRows([](const auto& rows) { return !rows.empty(); }, 5000));
  const std::vector<std::string> in_host1 = {"ip", "netns", "exec", Lan().Host(1)};
  const std::string url = kHostMetricsUrl;
  const auto dropped = [](const std::string& text, const std::string& reason) {
    return SampleValue(text, "pellorin_datagrams_dropped_total", "reason", reason).value_or(-1);
  };
  const std::string before = ScrapeMetrics(url, in_host1);
  for (const char* reason : {"malformed", "wrong_port", "too_short", "forged_own_node",
                             "no_receive_free", "sender_share_used"})
    EXPECT_EQ(dropped(before, reason), 0) << reason;

  // A status datagram of a station "VISITOR" with node address `node`.
  const auto status = [](const std::string& node_hex) {
    std::string bytes("VISITOR        \x03\x01\x00\x00\0\0\0\0", 23);
    for (std::size_t i = 0; i < 12; i += 2)
      bytes += static_cast<char>(std::stoi(node_hex.substr(i, 2), nullptr, 16));
    return bytes + '\0';
  };
  const auto datagram = [](const std::string& user_data) {
    return DirectGroupDatagramHex(0x0AD50002, 0x0303, "FOREIGN        \x20", "BrumwickPELLORIN",
                                  user_data);
  };
  const std::pair<std::string, std::string> sends[] = {
      {"00ff", "138"},                               // malformed
      {datagram(status("02AB34CD5609")), "40000"},   // wrong port
      {datagram(std::string("VISITOR", 7)), "138"},  // too short
      {datagram(status(NodeAddress(1, 0))), "138"},  // forged
  };
  for (const auto& [packet, port] : sends)
    RunIn(Lan().Host(2), {UDP_PEER, "send", "10.213.0.1", "138", packet, port});

  std::string text;
  const auto start = std::chrono::steady_clock::now();
  do {
    text = ScrapeMetrics(url, in_host1);
  } while (dropped(text, "forged_own_node") < 1 && MillisecondsSince(start) < 3000);
  for (const char* reason : {"malformed", "wrong_port", "too_short", "forged_own_node"})
    EXPECT_EQ(dropped(text, reason), 1) << reason << "\n" << text;
  for (const char* reason : {"no_receive_free", "sender_share_used"})
    EXPECT_EQ(dropped(text, reason), 0) << reason;
  // Not listed: only this station's own row.
  EXPECT_EQ(Station(1).Rows().size(), 1u) << DescribeRows(Station(1).Rows());

  const auto value = [&](const std::string& family) {
    return SampleValue(text, family, "lana", "00").value_or(-1);
  };
  EXPECT_GE(value("pellorin_datagrams_taken_total"), 3);  // its own two a second, and two of these
  EXPECT_GT(value("pellorin_receives_outstanding"), 0);
  EXPECT_EQ(value("pellorin_name_registrations_total"), 1);
  EXPECT_EQ(value("pellorin_name_conflicts_total"), 0);
  EXPECT_NE(text.find("\npellorin_poll_tick_seconds_count "), std::string::npos) << text;
  EXPECT_NE(text.find("\npellorin_build_info{version=\""), std::string::npos) << text;
  for (const char* family : {"process_cpu_seconds_total", "process_resident_memory_bytes",
                             "process_open_fds", "process_start_time_seconds"})
    EXPECT_NE(text.find(std::string("\n") + family + " "), std::string::npos) << family;
  const auto at = text.find("\nprocess_start_time_seconds ");
  const double started = std::stod(text.substr(at + 28));
  EXPECT_NEAR(started, static_cast<double>(std::time(nullptr)), 60);
  EXPECT_EQ(PromtoolProblems(text), "");
}

class TwoStationsOnTwoNetworksWithMetrics : public StationsWithMetrics {
 protected:
  void SetUp() override { BuildLan(2, true); }
};

// A host on two LANs: its log and its metrics tie each LANA to its interface and address, and
// each station's rows carry the address its datagrams come from on that LANA.
TEST_F(TwoStationsOnTwoNetworksWithMetrics, EachLanaByItsInterfaceAndEachStationByItsAddress) {
  std::vector<std::string> log;
  const std::string url = StartBoth(&log);
  ASSERT_EQ(url, kHostMetricsUrl);
  while (auto line = Station(1).Process().ReadLine(Subprocess::Stream::kErr, 1000))
    log.push_back(*line);
  const auto logged = [&](const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  };
  for (const char* line : {"pellorin: LANA 00 is eth0, address 10.213.0.1, broadcast 10.213.0.255",
                           "pellorin: LANA 01 is eth1, address 10.213.1.1, broadcast 10.213.1.255"})
    EXPECT_TRUE(logged(line)) << line;
  for (int lana : {0, 1}) {
    const std::string station = "station first heard: LANA 0" + std::to_string(lana) +
                                ", HOST2, node " + NodeAddress(2, lana) + ", address 10.213." +
                                std::to_string(lana) + ".2";
    EXPECT_TRUE(logged(station)) << station;
  }

  const std::string text = ScrapeMetrics(url, {"ip", "netns", "exec", Lan().Host(1)});
  for (const char* sample :
       {"pellorin_lana_info{lana=\"00\",interface=\"eth0\",address=\"10.213.0.1\"} 1",
        "pellorin_lana_info{lana=\"01\",interface=\"eth1\",address=\"10.213.1.1\"} 1"})
    EXPECT_NE(text.find(sample), std::string::npos) << sample << "\n" << text;
  for (int lana : {0, 1})
    for (int host : {1, 2}) {
      const std::string sample = "pellorin_station_up{lana=\"0" + std::to_string(lana) +
                                 "\",name=\"HOST" + std::to_string(host) + "\",node=\"" +
                                 NodeAddress(host, lana) + "\",address=\"10.213." +
                                 std::to_string(lana) + "." + std::to_string(host) + "\"} 1";
      EXPECT_NE(text.find(sample), std::string::npos) << sample << "\n" << text;
    }
  EXPECT_EQ(PromtoolProblems(text), "");
}

}  // namespace
