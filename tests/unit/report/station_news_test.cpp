// What of the station watch's changes and of the census becomes a desktop notice, on a clock of
// the test's own: gathering within 2 s, a station's return replacing its notice, damping of a
// flapping station; hosts the census judges unknown, or hears with a known name from another
// address, told once each.
#include "report/station_news.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/padded_name.h"

namespace {

STATION_STATE Station(const std::string& name, const std::string& node,
                      const std::string& lana = "00") {
  STATION_STATE station;
  station.lana = lana;
  // The name is padded with spaces to 15 characters, yet every expected summary and body shows it
  // without the padding, so the news trims it.
  station.name = name + std::string(15 - name.size(), ' ');
  station.node = node;
  return station;
}

// ALDER and BIRCH sit on LANA 00 and CEDAR on LANA 01, so a body that lists them shows both LANAs.
const STATION_STATE ALDER = Station("ALDER", "02004C4F4F01");
const STATION_STATE BIRCH = Station("BIRCH", "02004C4F4F02");
const STATION_STATE CEDAR = Station("CEDAR", "02004C4F4F03", "01");

class StationNewsTest : public ::testing::Test {
 protected:
  // Each test starts with all three stations first heard at 0 ms, so its DOWN and BACK reports are
  // changes of known stations; the fixture clock then starts at 1000 ms.
  StationNewsTest() {
    for (const STATION_STATE& s : {ALDER, BIRCH, CEDAR})
      news_.Report(s, STATION_CHANGE::FIRST_HEARD, 0);
  }

  // Runs the clock to `until_ms` in the 50 ms steps of the monitor's poll, collecting the steps.
  std::vector<NOTICE_STEP> RunTo(std::uint64_t until_ms) {
    std::vector<NOTICE_STEP> steps;
    // The loop includes `until_ms` and leaves the clock one step past it, so the next call goes on
    // without repeating a tick: from 1000, RunTo(1100) polls 1000, 1050 and 1100 and leaves 1150.
    for (; now_ms_ <= until_ms; now_ms_ += 50) {
      auto due = news_.TakeDue(now_ms_);
      steps.insert(steps.end(), due.begin(), due.end());
    }
    return steps;
  }
  void Report(const STATION_STATE& station, STATION_CHANGE change) {
    news_.Report(station, change, now_ms_);
  }

  CStationNews news_;
  std::uint64_t now_ms_ = 1000;
};

using KIND = NOTICE_STEP::KIND;

TEST_F(StationNewsTest, AStationDownIsOneNoticeWithItsNameNodeAndLanaAfterTheGathering) {
  Report(ALDER, STATION_CHANGE::DOWN);
  const std::uint64_t reported = now_ms_;
  // The first run stops 50 ms before the gathering ends, so nothing may be due yet; the second run
  // crosses the end.
  EXPECT_TRUE(RunTo(reported + NEWS_GATHER_MS - 50).empty());
  auto steps = RunTo(reported + NEWS_GATHER_MS + 10000);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, KIND::SHOW);
  EXPECT_EQ(steps[0].summary, "ALDER is down");
  EXPECT_EQ(steps[0].body, "ALDER is down: node 02004C4F4F01, LANA 00");
}

TEST_F(StationNewsTest, ANoticeReplacesTheOneWhoseStationsItAllNamesAgain) {
  Report(ALDER, STATION_CHANGE::DOWN);
  Report(BIRCH, STATION_CHANGE::DOWN);
  auto both_down = RunTo(now_ms_ + 5000);
  ASSERT_EQ(both_down.size(), 1u);
  // One of them back: a notice of its own, the pair's stays.
  Report(ALDER, STATION_CHANGE::BACK);
  auto alder_back = RunTo(now_ms_ + 5000);
  ASSERT_EQ(alder_back.size(), 1u);
  EXPECT_EQ(alder_back[0].summary, "ALDER is back");
  // The notice names only ALDER, not both stations of the pair's notice, so it replaces nothing
  // and gets a key of its own.
  EXPECT_NE(alder_back[0].key, both_down[0].key);
  // Both named again (past the flap window, so ALDER's third change is news): the latest such
  // notice is replaced, the older one closed.
  RunTo(now_ms_ + NEWS_FLAP_WINDOW_MS);
  Report(ALDER, STATION_CHANGE::DOWN);
  Report(BIRCH, STATION_CHANGE::BACK);
  auto mixed = RunTo(now_ms_ + 5000);
  ASSERT_EQ(mixed.size(), 2u);
  // A CLOSE step carries only the key, with an empty summary and body.
  EXPECT_EQ(mixed[0], (NOTICE_STEP{KIND::CLOSE, both_down[0].key, {}, {}}));
  EXPECT_EQ(mixed[1].key, alder_back[0].key);
  EXPECT_EQ(mixed[1].summary, "ALDER is down; BIRCH is back");
}

TEST_F(StationNewsTest, AChangeUndoneWithinTheGatheringIsNoNews) {
  Report(ALDER, STATION_CHANGE::DOWN);
  // The BACK comes 1 s after the DOWN, inside the 2 s gathering, so the two cancel and nothing is
  // shown even 30 s later.
  RunTo(now_ms_ + 1000);
  Report(ALDER, STATION_CHANGE::BACK);
  EXPECT_TRUE(RunTo(now_ms_ + 30000).empty());
}

TEST_F(StationNewsTest, AFlappingStationIsToldOnlyOnceItHasKeptOneStateForTwoMinutes) {
  struct Case {
    const char* name;
    int changes;                // alternating down, back, down... every 20 s
    std::size_t notices_first;  // steps while it flaps
    const char* settled;        // what the quiet spell tells then, if anything
  };
  // In each case only the first two changes, the DOWN at 0 s and the BACK at 20 s, are told. After
  // the quiet spell, only "ends down" tells again, since its final state differs from the last
  // "back" it told.
  const Case cases[] = {
      {"ends down", 9, 2, "ALDER is down"},
      {"ends up", 10, 2, nullptr},
      {"one dip", 2, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStationNews news;
    news.Report(ALDER, STATION_CHANGE::FIRST_HEARD, 0);
    std::vector<NOTICE_STEP> steps;
    std::uint64_t now = 1000;
    auto run_to = [&](std::uint64_t until) {
      for (; now <= until; now += 50) {
        auto due = news.TakeDue(now);
        steps.insert(steps.end(), due.begin(), due.end());
      }
    };
    for (int i = 0; i < c.changes; ++i) {
      news.Report(ALDER, i % 2 == 0 ? STATION_CHANGE::DOWN : STATION_CHANGE::BACK, now);
      run_to(now + 20000);
    }
    EXPECT_EQ(steps.size(), c.notices_first);
    // The damped steps all share the first key, so a flapping station keeps one notice in place
    // instead of stacking new ones.
    for (const NOTICE_STEP& step : steps) EXPECT_EQ(step.key, steps[0].key) << "stacked";
    steps.clear();
    // `now` goes on from where the last change's run left it, so the quiet spell is measured from
    // the final change.
    run_to(now + NEWS_FLAP_QUIET_MS);
    if (c.settled) {
      ASSERT_EQ(steps.size(), 1u);
      EXPECT_EQ(steps[0].summary, c.settled);
    } else {
      EXPECT_TRUE(steps.empty());
    }
  }
}

TEST_F(StationNewsTest, AManyStationNoticeNamesFiveAndDescribesTen) {
  CStationNews news;
  std::vector<STATION_STATE> stations;
  for (int i = 0; i < 12; ++i) {
    char name[8];
    // `name` holds "HOST" plus two digits and the terminator, 7 bytes of 8; `node` holds 12 hex
    // digits plus the terminator.
    std::snprintf(name, sizeof name, "HOST%02d", i);
    char node[13];
    std::snprintf(node, sizeof node, "0200000000%02d", i);
    stations.push_back(Station(name, node));
    news.Report(stations.back(), STATION_CHANGE::FIRST_HEARD, 0);
  }
  for (const STATION_STATE& s : stations) news.Report(s, STATION_CHANGE::DOWN, 1000);
  // TakeDue is called exactly at the end of the gathering, so the notice must be due at that
  // instant, not later.
  auto steps = news.TakeDue(1000 + NEWS_GATHER_MS);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].summary,
            "12 stations down: HOST00, HOST01, HOST02, HOST03, HOST04 and 7 more");
  // Ten newlines give eleven lines: ten stations described, then a final line counting the last
  // two.
  EXPECT_EQ(std::count(steps[0].body.begin(), steps[0].body.end(), '\n'), 10);
  EXPECT_TRUE(steps[0].body.ends_with("\nand 2 more"));
}

// The census as a book of the test's own judges it against a known-hosts file that lists ALDER
// for its address and BIRCH for any.
class HostNewsTest : public StationNewsTest {
 protected:
  static constexpr std::uint32_t ALDER_ADDRESS = 0x0AD50002;

  HostNewsTest() {
    // BIRCH's nullopt means any address; the second argument is an earlier run's state, which is
    // empty here and is book_.State() in the last test.
    book_.Begin({std::vector<KNOWN_HOST>{{"ALDER", ALDER_ADDRESS}, {"BIRCH", std::nullopt}}, {}},
                {}, 0);
  }

  static NETBIOS_CENSUS_HOST Host(std::uint32_t address, const std::vector<NetbiosName>& names) {
    // Every name is marked as heard by registration, and only WORKGROUP is marked as a group name.
    NETBIOS_CENSUS_HOST host;
    host.address = address;
    for (const NetbiosName& name : names) {
      NETBIOS_CENSUS_NAME heard;
      heard.name = name;
      heard.group = name == WORKGROUP;
      heard.heard_how = HEARD_REGISTRATION;
      host.names.push_back(heard);
    }
    return host;
  }
  // The census as the service holds it now, read by the news.
  void Hear(const NETBIOS_CENSUS& census) {
    book_.Take(census, now_ms_, now_ms_);
    // The book takes the census first, and the news then reads the book's judgement at the same
    // time.
    news_.TakeCensus(book_.Read(), now_ms_);
  }
  // Hears `census` every second until `until_ms`, collecting the steps.
  std::vector<NOTICE_STEP> HearUntil(const NETBIOS_CENSUS& census, std::uint64_t until_ms) {
    std::vector<NOTICE_STEP> steps;
    while (now_ms_ <= until_ms) {
      Hear(census);
      // RunTo stops 950 ms ahead and leaves the clock 1000 ms on, so the census is heard once a
      // second: 1000, 2000, and so on.
      auto due = RunTo(now_ms_ + 950);
      steps.insert(steps.end(), due.begin(), due.end());
    }
    return steps;
  }

  static inline const NetbiosName WORKGROUP = PaddedName("WORKGROUP", 0x00);
  const NETBIOS_CENSUS_HOST known_ = Host(ALDER_ADDRESS, {PaddedName("ALDER", 0), WORKGROUP});
  const NETBIOS_CENSUS_HOST anywhere_ = Host(0x0AD50003, {PaddedName("BIRCH", 0)});
  const NETBIOS_CENSUS_HOST rogue_ = Host(0x0AD50009, {PaddedName("ROGUE", 0), WORKGROUP});
  CCensusBook book_;
};

TEST_F(HostNewsTest, AnUnknownHostIsOneNoticeOnceAndKnownHostsAreNone) {
  auto steps = HearUntil({known_, anywhere_, rogue_}, now_ms_ + 30000);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].summary, "ROGUE is unknown");
  EXPECT_EQ(steps[0].body,
            "ROGUE is unknown: address 10.213.0.9, LANA 00, names ROGUE<00>, "
            "WORKGROUP<00>");
  // Heard on, it is not told again.
  EXPECT_TRUE(HearUntil({known_, anywhere_, rogue_}, now_ms_ + 30000).empty());
}

TEST_F(HostNewsTest, ChangesOfStationsAndHostsWithinTheGatheringAreOneNotice) {
  const auto thief = Host(0x0AD5000A, {PaddedName("THIEF", 0)});
  struct Case {
    const char* name;
    std::vector<std::function<void()>> changes;  // 600 ms apart
    const char* summary;
    const char* body;
  };
  // Both cases' summaries and bodies list names in alphabetical order, though CEDAR is reported
  // first and THIEF is heard before ROGUE.
  const Case cases[] = {
      {"stations",
       {[&] { Report(CEDAR, STATION_CHANGE::DOWN); }, [&] { Report(ALDER, STATION_CHANGE::DOWN); },
        [&] { Report(BIRCH, STATION_CHANGE::DOWN); }},
       "3 stations down: ALDER, BIRCH, CEDAR",
       "ALDER is down: node 02004C4F4F01, LANA 00\n"
       "BIRCH is down: node 02004C4F4F02, LANA 00\n"
       "CEDAR is down: node 02004C4F4F03, LANA 01"},
      {"a station and hosts",
       {[&] { Report(ALDER, STATION_CHANGE::DOWN); },
        [&] {
          Hear({known_, thief});
        },
        [&] {
          // This hearing comes 1.2 s after the first change, still inside the 2 s gathering, so
          // ROGUE joins the same notice.
          Hear({known_, thief, rogue_});
        }},
       "ALDER is down; 2 unknown hosts: ROGUE, THIEF",
       "ALDER is down: node 02004C4F4F01, LANA 00\n"
       "ROGUE is unknown: address 10.213.0.9, LANA 00, names ROGUE<00>, WORKGROUP<00>\n"
       "THIEF is unknown: address 10.213.0.10, LANA 00, names THIEF<00>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from fresh news, so the first case's notice cannot stack with or replace
    // the second's.
    news_ = CStationNews();
    for (const STATION_STATE& s : {ALDER, BIRCH, CEDAR})
      news_.Report(s, STATION_CHANGE::FIRST_HEARD, now_ms_);
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
      // The clock runs only between changes, 600 ms each, so three changes span 1.2 s.
      if (i) RunTo(now_ms_ + 600);
      c.changes[i]();
    }
    auto steps = RunTo(now_ms_ + 10000);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].summary, c.summary);
    EXPECT_EQ(steps[0].body, c.body);
  }
}

TEST_F(HostNewsTest, AHostTakingAKnownNameIsToldAndItsNextSuchNameReplacesTheNotice) {
  const std::uint32_t elsewhere = 0x0AD50007;
  auto first = HearUntil({known_, Host(elsewhere, {PaddedName("ALDER", 0)})}, now_ms_ + 10000);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].summary, "ALDER is unknown; ALDER<00> is heard from a wrong address");
  EXPECT_EQ(first[0].body,
            "ALDER is unknown: address 10.213.0.7, LANA 00, names ALDER<00>\n"
            "ALDER<00> is heard from address 10.213.0.7, LANA 00, which the known-hosts file "
            "does not give it");

  auto second =
      HearUntil({known_, Host(elsewhere, {PaddedName("ALDER", 0), PaddedName("ALDER", 0x20)})},
                now_ms_ + 10000);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].summary, "ALDER<20> is heard from a wrong address");
  EXPECT_EQ(second[0].key, first[0].key) << "stacked";
}

TEST_F(HostNewsTest, AHostAnEarlierRunJudgedUnknownIsNoNewsAgain) {
  HearUntil({known_, rogue_}, now_ms_ + 5000);
  CCensusBook after;
  // The new book starts from the first book's state, so ROGUE, judged unknown then, is read as
  // already told; no census is taken before the read.
  after.Begin({std::vector<KNOWN_HOST>{{"ALDER", ALDER_ADDRESS}}, {}}, book_.State(), now_ms_);
  CStationNews news;
  news.TakeCensus(after.Read(), now_ms_);
  EXPECT_TRUE(news.TakeDue(now_ms_ + 10000).empty());
}

}  // namespace
