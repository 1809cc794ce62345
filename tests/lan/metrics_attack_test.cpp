// A station serving its metrics on its LAN address while other hosts of the LAN attack the
// endpoint for 20 s: 200 connections that send half a request and hold it, 20 that drip theirs a
// byte a second (both from one host) and 8 that ask for the metrics back to back (from another).
// A scrape every 250 ms from a third host is answered within 2 s throughout and reads the other
// station up; the station goes on listing and logging as before; its threads and resident memory
// stay bounded; and no attacking connection is held past the endpoint's header deadline.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/support/activity_sampling.h"
#include "tests/support/metrics_scrape.h"
#include "tests/support/monitor_lan.h"
#include "tests/support/process_status.h"

namespace {

using std::chrono::milliseconds;

constexpr int kAttackSeconds = 20;
constexpr milliseconds kScrapePeriod{250};
constexpr long kScrapeWithinMs = 2000;
// The endpoint cuts a request whose header is not complete 5 s after the connection's start,
// checking every 250 ms; some slack for a loaded machine, well short of the 10 s idle timeout.
constexpr double kHeldAtMostSeconds = 8;
// A sweep's dip lasts until the station's next datagram, at most about a second.
constexpr double kLongestGapSeconds = 2.5;
constexpr long kMoreThreadsAtMost = 2;
constexpr long kMoreResidentKibAtMost = 64 * 1024;

constexpr int kStation = 1, kOther = 2, kSlowAttacker = 3, kFlooder = 4;
constexpr char kAddress[] = "10.213.0.1";
constexpr char kPort[] = "9138";

// What one http_attack run printed at its end.
struct AttackSummary {
  std::string line;
  long opened = -1, closed_by_server = -1, failed = -1, answers = -1;
  double longest_open_s = -1;
};

AttackSummary ReadSummary(Subprocess& attack) {
  AttackSummary summary;
  summary.line =
      attack.ReadLine(Subprocess::Stream::kOut, (kAttackSeconds + 30) * 1000).value_or("");
  const auto colon = summary.line.find(": ");
  if (colon != std::string::npos)
    std::sscanf(summary.line.c_str() + colon + 2,
                "%ld opened, %ld closed by the server, %ld failed to connect, %ld answers read, "
                "longest open %lf s",
                &summary.opened, &summary.closed_by_server, &summary.failed, &summary.answers,
                &summary.longest_open_s);
  return summary;
}

long Percentile(std::vector<long> values, double fraction) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[rank];
}

class StationUnderAttack : public MonitorLan {
 protected:
  void SetUp() override { BuildLan(4, false); }

  Subprocess Attack(int host, const std::string& mode, int connections) {
    return Subprocess({"ip", "netns", "exec", Lan().Host(host), HTTP_ATTACK, mode, kAddress, kPort,
                       std::to_string(connections), std::to_string(kAttackSeconds)});
  }
};

TEST_F(StationUnderAttack, ScrapesAnsweredListKeptAndCostBounded) {
  // Both stations start in the same instant; only the first serves its metrics.
  const std::string go = std::filesystem::path(SnapshotPath(kStation)).parent_path() / "go";
  std::vector<std::string> gate = StartGate(go);
  std::vector<std::string> serving = gate;
  serving.insert(serving.end(), {"env", std::string("PELLORIN_METRICS=") + kAddress + ":" + kPort});
  Start(kStation, serving);
  Start(kOther, gate);
  OpenStartGate(go);
  // The attacking hosts run no station: each station lists itself and the other.
  for (int host : {kStation, kOther}) {
    const std::vector<StationRow> expected = {
        RowOf(kStation, 0, host == kStation ? "Local" : "Active"),
        RowOf(kOther, 0, host == kOther ? "Local" : "Active")};
    ASSERT_TRUE(Station(host).WaitForRows(
        [&](const std::vector<StationRow>& rows) { return SameRows(rows, expected); }, kFullListMs))
        << "host " << host << " shows\n"
        << DescribeRows(Station(host).Rows());
  }

  std::vector<std::string> log;
  const std::string url = MetricsUrl(Station(kStation).Process(), 5000, &log);
  ASSERT_EQ(url, std::string("http://") + kAddress + ":" + kPort + "/metrics");
  const std::vector<std::string> in_other = {"ip", "netns", "exec", Lan().Host(kOther)};
  const std::string other_node = NodeAddress(kOther, 0);
  ASSERT_EQ(SampleValue(ScrapeMetrics(url, in_other), "pellorin_station_up", "node", other_node),
            1);
  const pid_t pid = Station(kStation).Pid();
  const ProcessStatus before = ReadProcessStatus(pid);
  ASSERT_GT(before.threads, 0);

  Subprocess half = Attack(kSlowAttacker, "half", 200);
  Subprocess drip = Attack(kSlowAttacker, "drip", 20);
  Subprocess flood = Attack(kFlooder, "flood", 8);
  const auto attack_start = std::chrono::steady_clock::now();
  ActivityFigures activity;
  std::thread sampling([&] {
    activity = SampleActivity({{&Station(kStation), NodeAddress(kStation, 0)}}, {other_node},
                              milliseconds(kAttackSeconds * 1000), kScrapePeriod);
  });

  std::vector<long> latencies_ms;
  int unanswered = 0, read_down = 0;
  ProcessStatus most = before;
  for (auto next = attack_start; MillisecondsSince(attack_start) < kAttackSeconds * 1000;
       next += kScrapePeriod) {
    std::this_thread::sleep_until(next);
    const auto asked = std::chrono::steady_clock::now();
    const std::string text = ScrapeMetrics(url, in_other);
    latencies_ms.push_back(MillisecondsSince(asked));
    if (text.empty())
      ++unanswered;
    else if (SampleValue(text, "pellorin_station_up", "node", other_node) != 1)
      ++read_down;
    const ProcessStatus now = ReadProcessStatus(pid);
    most.threads = std::max(most.threads, now.threads);
    most.resident_kib = std::max(most.resident_kib, now.resident_kib);
  }
  sampling.join();
  const AttackSummary summaries[] = {ReadSummary(half), ReadSummary(drip), ReadSummary(flood)};
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the last connections closed
  const ProcessStatus after = ReadProcessStatus(pid);
  const std::string text_after = ScrapeMetrics(url, in_other);
  while (auto line = Station(kStation).Process().ReadLine(Subprocess::Stream::kErr, 100))
    log.push_back(*line);

  const long max_ms = *std::max_element(latencies_ms.begin(), latencies_ms.end());
  std::printf(
      "%zu scrapes under attack: p50 %ld ms, p99 %ld ms, max %ld ms (curl started in "
      "the namespace each time)\n",
      latencies_ms.size(), Percentile(latencies_ms, 0.5), Percentile(latencies_ms, 0.99), max_ms);
  std::printf(
      "threads %ld before, at most %ld during, %ld after; resident %ld KiB before, at "
      "most %ld during, %ld after\n",
      before.threads, most.threads, after.threads, before.resident_kib, most.resident_kib,
      after.resident_kib);
  std::printf("the station's list under attack: %s\n", Describe(activity).c_str());
  for (const AttackSummary& summary : summaries) std::printf("%s\n", summary.line.c_str());

  EXPECT_EQ(unanswered, 0) << "of " << latencies_ms.size() << " scrapes";
  EXPECT_LE(max_ms, kScrapeWithinMs);
  EXPECT_EQ(read_down, 0) << "scrapes that did not read " << other_node << " up";
  EXPECT_EQ(SampleValue(text_after, "pellorin_station_up", "node", other_node), 1) << text_after;

  EXPECT_LE(activity.longest_gap_s, kLongestGapSeconds) << Describe(activity);
  EXPECT_EQ(Station(kStation).WaitForExit(0), -1) << "the station ended";
  for (const std::string& line : log)
    EXPECT_EQ(line.find("station down"), std::string::npos) << line;
  EXPECT_NE(
      std::find(log.begin(), log.end(),
                "station first heard: LANA 00, HOST2, node " + other_node + ", address 10.213.0.2"),
      log.end());

  EXPECT_LE(most.threads, before.threads + kMoreThreadsAtMost);
  EXPECT_LE(after.threads, before.threads + kMoreThreadsAtMost);
#ifndef __SANITIZE_ADDRESS__
  // (AddressSanitizer keeps freed memory in its quarantine, up to 256 MiB, on purpose: the plain
  // build measures the station's own.)
  EXPECT_LT(most.resident_kib - before.resident_kib, kMoreResidentKibAtMost);
  EXPECT_LT(after.resident_kib - before.resident_kib, kMoreResidentKibAtMost);
#endif

  // The attacks took place: more connections than the endpoint lets one address hold were
  // opened and closed by it, none outlived the header deadline, and the flood was answered.
  for (const AttackSummary& slow : {summaries[0], summaries[1]}) {
    EXPECT_GT(slow.closed_by_server, 0) << slow.line;
    EXPECT_GE(slow.longest_open_s, 0) << slow.line;
    EXPECT_LE(slow.longest_open_s, kHeldAtMostSeconds) << slow.line;
  }
  EXPECT_GE(summaries[0].opened, 200) << summaries[0].line;
  EXPECT_GT(summaries[2].answers, 0) << summaries[2].line;
}

}  // namespace
