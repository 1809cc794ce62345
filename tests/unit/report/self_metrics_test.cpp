// The metrics about the station itself as a scrape reads them: the service's counts and the
// program's own drops under one family per figure, each LANA with every reason; the poll tick
// histogram cumulative; the process's figures plausible for this process.
#include "report/self_metrics.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "platform/netbios/netbios.h"
#include "report/program_counters.h"

namespace {

// A service whose counts are given; it carries out no command.
class CountingService final : public NetbiosService {
 public:
  explicit CountingService(std::vector<NETBIOS_LANA_COUNTERS> counters)
      : counters_(std::move(counters)) {}
  UCHAR Submit(NCB* ncb) override {
    CompleteCommand(ncb, NRC_ILLCMD);
    return NRC_ILLCMD;
  }
  std::vector<NETBIOS_LANA_COUNTERS> Counters() override { return counters_; }

 private:
  std::vector<NETBIOS_LANA_COUNTERS> counters_;
};

using Labels = std::map<std::string, std::string>;

// The value of the sample of `family` with exactly these labels, or -1.
double Value(const std::vector<prometheus::MetricFamily>& families, const std::string& family,
             const Labels& labels) {
  for (const auto& f : families) {
    if (f.name != family) continue;
    for (const auto& m : f.metric) {
      Labels have;
      for (const auto& l : m.label) have[l.name] = l.value;
      if (have != labels) continue;
      return f.type == prometheus::MetricType::Counter ? m.counter.value : m.gauge.value;
    }
  }
  return -1;
}

class SelfMetricsTest : public ::testing::Test {
 protected:
  ~SelfMetricsTest() override { InstallNetbiosService(nullptr); }
};

TEST_F(SelfMetricsTest, ServiceCountsAndProgramDropsShareOneFamilyPerLana) {
  NETBIOS_LANA_COUNTERS lana0, lana1;
  lana0.lana_num = 0;
  lana0.datagrams_taken = 120;
  lana0.dropped_malformed = 1;
  lana0.dropped_wrong_port = 2;
  lana0.dropped_no_receive = 3;
  lana0.dropped_share_used = 4;
  lana0.name_registrations = 1;
  lana0.receives_outstanding = 20;
  lana1.lana_num = 1;
  lana1.name_conflicts = 1;
  InstallNetbiosService(
      std::make_unique<CountingService>(std::vector<NETBIOS_LANA_COUNTERS>{lana0, lana1}));
  // The program's counts are the process's: this test adds to what is there.
  const std::uint64_t short_before = ProgramDrops(1, PROGRAM_DROP::TOO_SHORT);
  const std::uint64_t forged_before = ProgramDrops(0, PROGRAM_DROP::FORGED_OWN_NODE);
  CountProgramDrop(1, PROGRAM_DROP::TOO_SHORT);
  CountProgramDrop(1, PROGRAM_DROP::TOO_SHORT);
  CountProgramDrop(0, PROGRAM_DROP::FORGED_OWN_NODE);

  const auto families = CSelfMetrics().Collect();
  const std::string dropped = "pellorin_datagrams_dropped_total";
  const struct {
    std::string lana, reason;
    double value;
  } drops[] = {
      {"00", "malformed", 1},
      {"00", "wrong_port", 2},
      {"00", "no_receive_free", 3},
      {"00", "sender_share_used", 4},
      {"00", "forged_own_node", static_cast<double>(forged_before + 1)},
      {"01", "too_short", static_cast<double>(short_before + 2)},
      {"01", "malformed", 0},
  };
  for (const auto& d : drops)
    EXPECT_EQ(Value(families, dropped, {{"lana", d.lana}, {"reason", d.reason}}), d.value)
        << d.lana << " " << d.reason;
  EXPECT_EQ(Value(families, "pellorin_datagrams_taken_total", {{"lana", "00"}}), 120);
  EXPECT_EQ(Value(families, "pellorin_receives_outstanding", {{"lana", "00"}}), 20);
  EXPECT_EQ(Value(families, "pellorin_name_registrations_total", {{"lana", "00"}}), 1);
  EXPECT_EQ(Value(families, "pellorin_name_conflicts_total", {{"lana", "01"}}), 1);
  EXPECT_EQ(Value(families, "pellorin_build_info", {{"version", PELLORIN_VERSION}}), 1);
}

// The alert on a station that hears no one reads pellorin_lanas == 0: with no adapter the gauge
// must be there and read 0, not be left out as the per-LANA families are.
TEST_F(SelfMetricsTest, LanasCountsTheServicesAdaptersAndReadsZeroWithNone) {
  NETBIOS_LANA_COUNTERS lana0, lana1, lana2;
  lana0.lana_num = 0;
  lana1.lana_num = 1;
  lana2.lana_num = 2;
  struct {
    const char* station;
    std::unique_ptr<NetbiosService> service;
    double lanas;
  } cases[] = {
      {"three adapters",
       std::make_unique<CountingService>(std::vector<NETBIOS_LANA_COUNTERS>{lana0, lana1, lana2}),
       3},
      {"no adapter (the service of a station that found none)", nullptr, 0},
  };
  for (auto& c : cases) {
    InstallNetbiosService(std::move(c.service));
    const auto families = CSelfMetrics().Collect();
    EXPECT_EQ(Value(families, "pellorin_lanas", {}), c.lanas) << c.station;
  }
}

TEST_F(SelfMetricsTest, PollTicksFillACumulativeHistogramAndTheProcessFiguresAreItsOwn) {
  const auto histogram_of = [](const std::vector<prometheus::MetricFamily>& families) {
    for (const auto& f : families)
      if (f.name == "pellorin_poll_tick_seconds") return f.metric.at(0).histogram;
    return prometheus::ClientMetric::Histogram{};
  };
  const auto before = histogram_of(CSelfMetrics().Collect());
  RecordPollTick(50'000);       // 50 us: the first bucket
  RecordPollTick(2'000'000);    // 2 ms: up to 2.5 ms
  RecordPollTick(400'000'000);  // 400 ms: only +Inf
  const auto families = CSelfMetrics().Collect();
  const auto after = histogram_of(families);
  ASSERT_EQ(after.bucket.size(), POLL_TICK_BUCKETS.size() + 1);
  const auto added = [&](double upper_bound) {
    for (std::size_t i = 0; i < after.bucket.size(); ++i)
      if (after.bucket[i].upper_bound == upper_bound)
        return after.bucket[i].cumulative_count - before.bucket[i].cumulative_count;
    return std::uint64_t{999};
  };
  EXPECT_EQ(added(0.0001), 1u);
  EXPECT_EQ(added(0.001), 1u);
  EXPECT_EQ(added(0.0025), 2u);
  EXPECT_EQ(added(0.1), 2u);
  EXPECT_EQ(added(std::numeric_limits<double>::infinity()), 3u);
  EXPECT_EQ(after.sample_count - before.sample_count, 3u);
  EXPECT_NEAR(after.sample_sum - before.sample_sum, 0.40205, 1e-9);

  EXPECT_GT(Value(families, "process_resident_memory_bytes", {}), 1 << 20);
  EXPECT_GE(Value(families, "process_open_fds", {}), 3);  // at least the standard three
  EXPECT_GE(Value(families, "process_cpu_seconds_total", {}), 0);
  EXPECT_NEAR(Value(families, "process_start_time_seconds", {}),
              static_cast<double>(std::time(nullptr)), 600);
}

}  // namespace
