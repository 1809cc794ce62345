// The census of other hosts as the user meets it: the log's lines as hosts come, add names,
// release them all and come back, with hostile names escaped; the log on the census's own tick;
// the metrics of a census read from the service, hosts counted by LANA.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "platform/netbios/netbios.h"
#include "platform/ui/clock.h"
#include "platform/ui/display.h"
#include "report/census_book.h"
#include "report/census_keeper.h"
#include "report/census_log.h"
#include "report/census_metrics.h"
#include "tests/support/padded_name.h"

namespace {

NETBIOS_CENSUS_NAME Heard(const NetbiosName& name, bool group, bool released = false) {
  NETBIOS_CENSUS_NAME entry;
  entry.name = name;
  entry.group = group;
  entry.released = released;
  entry.heard_how = released ? HEARD_RELEASE : HEARD_REGISTRATION;
  return entry;
}

NETBIOS_CENSUS_HOST Host(std::uint8_t lana, std::uint32_t address,
                         std::vector<NETBIOS_CENSUS_NAME> names) {
  NETBIOS_CENSUS_HOST host;
  host.lana_num = lana;
  host.address = address;
  host.names = std::move(names);
  return host;
}

// What the log writes when the service's census reads `census`, taken in through a book of the
// test's own.
std::string Logged(CCensusLog& log, const NETBIOS_CENSUS& census, CCensusBook* book = nullptr) {
  CCensusBook own;
  if (!book) book = &own;
  book->Take(census, 1000, 1000);
  testing::internal::CaptureStderr();
  log.Take(book->Read());
  return testing::internal::GetCapturedStderr();
}

TEST(CensusLogTest, LogsFirstHeardNewNamesReleaseAndReturn) {
  CCensusLog log;
  const auto win = PaddedName("WINHOST", 0x00);
  const auto group = PaddedName("LANWG", 0x00);
  EXPECT_EQ(Logged(log, {Host(0, 0x0AD50003, {Heard(group, true), Heard(win, false)})}),
            "host first heard: LANA 00, WINHOST, address 10.213.0.3, names LANWG<00> group, "
            "WINHOST<00> unique\n");
  EXPECT_EQ(Logged(log, {Host(0, 0x0AD50003, {Heard(group, true), Heard(win, false)})}), "");
  EXPECT_EQ(Logged(log, {Host(0, 0x0AD50003,
                              {Heard(group, true), Heard(win, false),
                               Heard(PaddedName("WINHOST", 0x20), false)})}),
            "host name heard: LANA 00, WINHOST<20>, address 10.213.0.3, unique\n");
  EXPECT_EQ(Logged(log, {Host(0, 0x0AD50003,
                              {Heard(group, true, true), Heard(win, false, true),
                               Heard(PaddedName("WINHOST", 0x20), false, true)})}),
            "host released: LANA 00, WINHOST, address 10.213.0.3\n");
  EXPECT_EQ(Logged(log, {Host(0, 0x0AD50003,
                              {Heard(group, true, true), Heard(win, false),
                               Heard(PaddedName("WINHOST", 0x20), false, true)})}),
            "host back: LANA 00, WINHOST, address 10.213.0.3\n");
  // The same address on another LANA is another host.
  EXPECT_EQ(Logged(log, {Host(0, 0x0AD50003, {Heard(win, false)}),
                         Host(1, 0x0AD50003, {Heard(win, false)})}),
            "host first heard: LANA 01, WINHOST, address 10.213.0.3, names WINHOST<00> unique\n");
}

TEST(CensusLogTest, HostileNamesAreEscapedAndANameFloodLogsBoundedLines) {
  CCensusLog log;
  NetbiosName hostile = PaddedName("A\nhost released", 0x00);
  hostile[1] = '\n';
  hostile[14] = 0xFF;
  EXPECT_EQ(Logged(log, {Host(0, 1, {Heard(hostile, false)})}),
            "host first heard: LANA 00, A\\nhost release\\xFF, address 0.0.0.1, names "
            "A\\nhost release\\xFF<00> unique\n");
  // A host whose names keep changing: every reading shows new ones, the lines stop at as many
  // names as the census keeps of a host.
  int lines = 0;
  for (int round = 0; round < 100; ++round) {
    std::vector<NETBIOS_CENSUS_NAME> names;
    for (int i = 0; i < 32; ++i)
      names.push_back(Heard(PaddedName("N" + std::to_string(round * 32 + i), 0x00), false));
    const std::string text = Logged(log, {Host(0, 1, names)});
    lines += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  EXPECT_EQ(lines, 31);  // the census keeps 32 names of a host; one was logged before
}

// A service whose census and counts are given.
class CensusService final : public NetbiosService {
 public:
  CensusService(std::vector<NETBIOS_LANA_COUNTERS> counters, NETBIOS_CENSUS census)
      : counters_(std::move(counters)), census_(std::move(census)) {}
  UCHAR Submit(NCB* ncb) override {
    CompleteCommand(ncb, NRC_ILLCMD);
    return NRC_ILLCMD;
  }
  std::vector<NETBIOS_LANA_COUNTERS> Counters() override { return counters_; }
  NETBIOS_CENSUS Census() override { return census_; }
  void SetCensus(NETBIOS_CENSUS census) { census_ = std::move(census); }

 private:
  std::vector<NETBIOS_LANA_COUNTERS> counters_;
  NETBIOS_CENSUS census_;
};

using Labels = std::map<std::string, std::string>;

std::vector<std::pair<Labels, double>> Samples(
    const std::vector<prometheus::MetricFamily>& families, const std::string& family) {
  std::vector<std::pair<Labels, double>> samples;
  for (const auto& f : families) {
    if (f.name != family) continue;
    for (const auto& m : f.metric) {
      Labels labels;
      for (const auto& l : m.label) labels[l.name] = l.value;
      samples.emplace_back(
          labels, f.type == prometheus::MetricType::Counter ? m.counter.value : m.gauge.value);
    }
  }
  return samples;
}

TEST(CensusMetricsTest, HostsByLanaAndEachNameWithItsAgeAndRelease) {
  NETBIOS_LANA_COUNTERS lana0, lana1;
  lana0.lana_num = 0;
  lana0.census_hosts_turned_away = 7;
  lana1.lana_num = 1;
  const std::uint64_t now = CensusNowMs();
  NETBIOS_CENSUS_HOST host = Host(
      0, 0x0AD50003,
      {Heard(PaddedName("WINHOST", 0x00), false), Heard(PaddedName("LANWG", 0x1E), true, true)});
  host.last_heard_ms = now - 20000;
  host.names[0].last_heard_ms = now - 20000;
  host.names[1].last_heard_ms = now - 40000;
  host.announced = true;
  host.server_type = 0x00051003;
  host.comment = "line\nbreak";
  TheCensusBook().Begin({}, {}, WallClockMs());
  InstallNetbiosService(
      std::make_unique<CensusService>(std::vector{lana0, lana1}, NETBIOS_CENSUS{host}));
  const auto families = CCensusMetrics().Collect();
  InstallNetbiosService(nullptr);
  TheCensusBook().Begin({}, {}, WallClockMs());  // the program's book, empty for other tests

  EXPECT_EQ(Samples(families, "pellorin_census_hosts"),
            (std::vector<std::pair<Labels, double>>{{{{"lana", "00"}}, 1}, {{{"lana", "01"}}, 0}}));
  EXPECT_EQ(Samples(families, "pellorin_census_hosts_turned_away_total")[0].second, 7);
  const Labels of_host = {{"lana", "00"}, {"address", "10.213.0.3"}, {"host", "WINHOST"}};
  const auto heard = Samples(families, "pellorin_census_host_last_heard_seconds");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, of_host);
  EXPECT_NEAR(heard[0].second, 20, 1);
  EXPECT_EQ(Samples(families, "pellorin_census_host_released")[0].second, 0);
  Labels with_comment = of_host;
  with_comment["comment"] = "line\\nbreak";
  with_comment["roles"] = "workstation,server,nt workstation,potential browser,master browser";
  EXPECT_EQ(Samples(families, "pellorin_census_host_server_type"),
            (std::vector<std::pair<Labels, double>>{{with_comment, 0x00051003}}));
  const auto names = Samples(families, "pellorin_census_name_released");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(
      names[1].first,
      (Labels{
          {"lana", "00"}, {"address", "10.213.0.3"}, {"name", "LANWG<1E>"}, {"kind", "group"}}));
  EXPECT_EQ(names[1].second, 1);
  EXPECT_NEAR(Samples(families, "pellorin_census_name_last_heard_seconds")[1].second, 40, 1);
  const auto how = Samples(families, "pellorin_census_name_heard");
  ASSERT_EQ(how.size(), 2u);
  EXPECT_EQ(how[1].first.at("how"), "release");
}

// The census's own tick: no list control exists and no display runs, yet the wait of the
// keeper's thread logs the census, at most once a second; another thread's wait, or a wait after
// the keeper ended, logs nothing.
TEST(CensusKeeperTest, LogsOnItsThreadsWaitOnceASecondWithoutAnyList) {
  ui::UseVirtualClock();
  TheCensusBook().Begin({}, {}, WallClockMs());
  const auto win = PaddedName("WINHOST", 0x00);
  const auto server = PaddedName("WINHOST", 0x20);
  auto owned =
      std::make_unique<CensusService>(std::vector<NETBIOS_LANA_COUNTERS>{},
                                      NETBIOS_CENSUS{Host(0, 0x0AD50003, {Heard(win, false)})});
  CensusService* service = owned.get();
  InstallNetbiosService(std::move(owned));
  const auto wait_logs = [](bool on_other_thread = false) {
    testing::internal::CaptureStderr();
    if (on_other_thread)
      std::thread(ui::RunBeforeWaitHooks).join();
    else
      ui::RunBeforeWaitHooks();
    return testing::internal::GetCapturedStderr();
  };
  {
    CCensusKeeper keeper("");
    EXPECT_EQ(wait_logs(true), "");
    EXPECT_EQ(wait_logs(),
              "host first heard: LANA 00, WINHOST, address 10.213.0.3, names WINHOST<00> unique\n");
    service->SetCensus({Host(0, 0x0AD50003, {Heard(win, false), Heard(server, false)})});
    ui::AdvanceVirtualTime(999);
    EXPECT_EQ(wait_logs(), "");
    ui::AdvanceVirtualTime(1);
    EXPECT_EQ(wait_logs(true), "");
    EXPECT_EQ(wait_logs(), "host name heard: LANA 00, WINHOST<20>, address 10.213.0.3, unique\n");
  }
  service->SetCensus({Host(0, 0x0AD50003, {Heard(win, false, true), Heard(server, false, true)})});
  ui::AdvanceVirtualTime(1000);
  EXPECT_EQ(wait_logs(), "");
  InstallNetbiosService(nullptr);
  TheCensusBook().Begin({}, {}, WallClockMs());  // the program's book, empty for other tests
  ui::UseRealClock();
}

}  // namespace
