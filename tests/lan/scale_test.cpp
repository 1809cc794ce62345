// The monitor at scale on a LAN of network namespaces: a dozen stations started in the same
// instant, and stations beside a host that floods the group name with status datagrams.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/activity_sampling.h"
#include "tests/support/monitor_lan.h"
#include "tests/support/status_flood.h"

namespace {

using std::chrono::milliseconds;

// How the lists are judged: read every quarter second for 16 s, no pair may read other than
// "Active" for more than 2.5 s running (a sweep's dip lasts until the next datagram, at most
// about a second), and most samples read "Active".
constexpr milliseconds kSampling{16000};
constexpr milliseconds kPeriod{250};
constexpr double kLongestGapSeconds = 2.5;

class MonitorLanAtScale : public MonitorLan {
 protected:
  std::vector<Observer> Observers(const std::vector<int>& hosts) {
    std::vector<Observer> observers;
    for (int host : hosts) observers.push_back({&Station(host), NodeAddress(host, 0)});
    return observers;
  }
  std::vector<std::string> Nodes(const std::vector<int>& hosts) const {
    std::vector<std::string> nodes;
    for (int host : hosts) nodes.push_back(NodeAddress(host, 0));
    return nodes;
  }
};

class TwelveStations : public MonitorLanAtScale {
 protected:
  void SetUp() override { BuildLan(12, false); }
};

TEST_F(TwelveStations, StartedTogetherEachListsAllAndKeepsThemActive) {
  std::vector<int> hosts;
  for (int host = 1; host <= Hosts(); ++host) hosts.push_back(host);
  StartAll();
  const long took = WaitForFullLists(hosts);
  ASSERT_GE(took, 0);
  std::printf("12 stations started together: every list complete %ld ms after the start\n", took);

  const ActivityFigures figures =
      SampleActivity(Observers(hosts), Nodes(hosts), kSampling, kPeriod);
  std::printf("%s\n", Describe(figures).c_str());
  EXPECT_GE(figures.ActiveFraction(), 0.90) << Describe(figures);
  EXPECT_LE(figures.longest_gap_s, kLongestGapSeconds) << Describe(figures);
}

class FourStationsAndAFlood : public MonitorLanAtScale {
 protected:
  void SetUp() override { BuildLan(5, false); }
};

// Host 5 sends 4,000 valid status datagrams a second to the group name from the datagram port:
// half of them from one station, half each from a node address never seen before.
TEST_F(FourStationsAndAFlood, StationsStayActiveAndTheListStaysBounded) {
  const std::vector<int> stations = {1, 2, 3, 4};
  StartAll(stations);
  for (int host : stations) {
    ASSERT_TRUE(Station(host).WaitForRows(
        [&](const std::vector<StationRow>& rows) {
          for (int other : stations)
            if (!FindRow(rows, "00", NodeAddress(other, 0))) return false;
          return true;
        },
        5000))
        << "host " << host << " shows\n"
        << DescribeRows(Station(host).Rows());
  }

  constexpr double kFloodSeconds = 21;
  Subprocess flood(StatusFloodCommand(Lan().Host(5), 0x0AD50005, 4000, kFloodSeconds));
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the flood in full swing

  const ActivityFigures figures =
      SampleActivity(Observers(stations), Nodes(stations), kSampling, kPeriod);
  std::printf("4 stations beside a flood of 4,000 datagrams/s: %s\n", Describe(figures).c_str());
  EXPECT_GE(figures.ActiveFraction(), 0.85) << Describe(figures);
  EXPECT_LE(figures.longest_gap_s, kLongestGapSeconds) << Describe(figures);
  EXPECT_LE(figures.most_rows, 4096u);
  const std::string sent = flood.ReadLine(Subprocess::Stream::kOut, 10000).value_or("none");
  std::printf("flood datagrams sent: %s\n", sent.c_str());
  EXPECT_GE(std::atol(sent.c_str()), 4000L * 20);
  for (int host : stations) EXPECT_EQ(Station(host).WaitForExit(0), -1) << "host " << host;
  // The flood shows in the list too, bounded.
  const std::vector<StationRow> rows = Station(1).Rows();
  EXPECT_TRUE(FindRow(rows, "00", kFloodNode)) << rows.size() << " rows";
}

}  // namespace
