// Twelve headless stations started in the same instant on a LAN where every host drops half the
// datagrams it receives on UDP 138 (nftables, at random), for 60 s: no station logs another as
// down, and no scrape reads pellorin_station_up 0 for a running station. A station killed then
// is down in every other station's log and gauge within 14 s.
#include <signal.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/metrics_scrape.h"
#include "tests/support/monitor_lan.h"

namespace {

constexpr int kLossyHosts = 12;
constexpr int kRunMs = 60000;
constexpr int kDownWithinMs = 14000;

// The node labels of the pellorin_station_up samples that read 0 in a scrape.
std::set<std::string> NodesReadDown(const std::string& text) {
  std::set<std::string> nodes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("pellorin_station_up{", 0) != 0 || line.substr(line.rfind(' ') + 1) != "0")
      continue;
    const auto at = line.find("node=\"");
    if (at != std::string::npos) nodes.insert(line.substr(at + 6, line.find('"', at + 6) - at - 6));
  }
  return nodes;
}

class LossyLan : public MonitorLan {
 protected:
  void SetUp() override {
    if (!OnPath("nft")) GTEST_SKIP() << "needs nft (Debian's nftables) to drop datagrams";
    BuildLan(kLossyHosts, false);
    if (IsSkipped() || HasFatalFailure()) return;
    for (int host = 1; host <= kLossyHosts; ++host) {
      RunIn(Lan().Host(host),
            {"sh", "-c",
             "nft add table inet loss && nft add chain inet loss input '{ type filter hook input "
             "priority 0; policy accept; }' && nft add rule inet loss input udp dport 138 "
             "numgen random mod 100 '<' 50 counter drop"});
      ASSERT_NE(RunIn(Lan().Host(host), {"nft", "list", "chain", "inet", "loss", "input"})
                    .find("numgen random mod 100 < 50"),
                std::string::npos)
          << "the loss rule is not in place on host " << host;
    }
  }

  // Each station serves on its own host's loopback.
  std::string Scrape(int host) {
    return ScrapeMetrics(kHostMetricsUrl, {"ip", "netns", "exec", Lan().Host(host)});
  }
  // The station's log lines that came since the last call, appended to logs_[host].
  void ReadLogs(int host) {
    while (auto line = Station(host).Process().ReadLine(Subprocess::Stream::kErr, 5))
      logs_[host].push_back(*line);
  }
  bool Logged(int host, const std::string& line) const {
    const auto it = logs_.find(host);
    return it != logs_.end() &&
           std::find(it->second.begin(), it->second.end(), line) != it->second.end();
  }

  std::map<int, std::vector<std::string>> logs_;
};

TEST_F(LossyLan, NoRunningStationIsDownAndAKilledOneIsDownWithin14s) {
  StartAll({}, {"env", kHostMetricsSetting});
  // Every station hears every other despite the loss.
  for (int host = 1; host <= kLossyHosts; ++host) {
    const bool full = Station(host).WaitForRows(
        [](const std::vector<StationRow>& rows) { return rows.size() == kLossyHosts; }, 15000);
    ReadLogs(host);
    ASSERT_TRUE(full) << "host " << host << " shows\n"
                      << DescribeRows(Station(host).Rows()) << "and said\n"
                      << testing::PrintToString(logs_[host]);
  }

  const auto start = std::chrono::steady_clock::now();
  int scrapes = 0;
  while (MillisecondsSince(start) < kRunMs) {
    for (int host = 1; host <= kLossyHosts; ++host) {
      const std::string text = Scrape(host);
      ReadLogs(host);
      ASSERT_NE(text.find("pellorin_station_up"), std::string::npos)
          << "host " << host << " served nothing; it said:\n"
          << testing::PrintToString(logs_[host]);
      EXPECT_EQ(NodesReadDown(text), std::set<std::string>{})
          << "host " << host << " after " << MillisecondsSince(start) << " ms";
      ++scrapes;
      ReadLogs(host);
    }
  }
  int down_lines = 0;
  for (const auto& [host, lines] : logs_)
    for (const std::string& line : lines)
      if (line.rfind("station down:", 0) == 0) {
        ++down_lines;
        ADD_FAILURE() << "host " << host << ": " << line;
      }
  std::printf("%d scrapes in %d s, %d down lines\n", scrapes, kRunMs / 1000, down_lines);

  // The loss was real: every host dropped datagrams.
  for (int host = 1; host <= kLossyHosts; ++host)
    EXPECT_EQ(RunIn(Lan().Host(host), {"nft", "list", "chain", "inet", "loss", "input"})
                  .find("counter packets 0 "),
              std::string::npos)
        << "host " << host << " dropped nothing";

  const int victim = kLossyHosts;
  const std::string node = NodeAddress(victim, 0);
  const std::string line = "station down: LANA 00, HOST" + std::to_string(victim) + ", node " +
                           node + ", address 10.213.0." + std::to_string(victim);
  Station(victim).Signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  std::map<int, long> gauge_ms, line_ms;
  while (MillisecondsSince(killed) < kDownWithinMs &&
         (gauge_ms.size() < kLossyHosts - 1 || line_ms.size() < kLossyHosts - 1)) {
    for (int host = 1; host < victim; ++host) {
      if (!gauge_ms.count(host) && NodesReadDown(Scrape(host)).count(node))
        gauge_ms[host] = MillisecondsSince(killed);
      ReadLogs(host);
      if (!line_ms.count(host) && Logged(host, line)) line_ms[host] = MillisecondsSince(killed);
    }
  }
  long latest_gauge = 0, latest_line = 0;
  for (int host = 1; host < victim; ++host) {
    EXPECT_TRUE(gauge_ms.count(host)) << "host " << host << " still read the killed station up";
    EXPECT_TRUE(line_ms.count(host)) << "host " << host << " logged no down line";
    latest_gauge = std::max(latest_gauge, gauge_ms[host]);
    latest_line = std::max(latest_line, line_ms[host]);
  }
  std::printf("station killed: every gauge 0 within %ld ms, every down line within %ld ms\n",
              latest_gauge, latest_line);
}

}  // namespace
