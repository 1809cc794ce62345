// The station list read as a user reads it, on the virtual clock: which changes are logged
// (first heard, down, back; not the ageing pass's dip, nor anything per datagram), the 10-second
// rule counted from when the list last wrote a datagram into a station's row (texts changed or
// not, datagrams lost or not), and the metrics a scrape takes from the same reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/clock.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/display.h"
#include "platform/ui/framework.h"
#include "report/station_columns.h"
#include "report/station_log.h"
#include "report/station_metrics.h"
#include "res/resource.h"

namespace {

struct LoggedChange {
  std::uint64_t at_ms;
  STATION_CHANGE change;
  std::string name;
  bool operator==(const LoggedChange&) const = default;
};

void PrintTo(const LoggedChange& l, std::ostream* os) {
  const char* what[] = {"first heard", "down", "back", "new address"};
  *os << l.at_ms << " ms " << what[static_cast<int>(l.change)] << " " << l.name;
}

class RecordingWatch : public CStationWatch {
 public:
  std::vector<LoggedChange> logged;

 protected:
  void OnStationChange(const STATION_STATE& station, STATION_CHANGE change) override {
    logged.push_back({ui::NowMs(), change, StationName(station)});
  }
};

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A list with the station list's columns, written as the monitor writes it, read by a recording
// watch, a station log and the metrics; its thread waits every 50 ms, as the monitor's poll
// makes it.
class StationWatchTest : public ::testing::Test {
 protected:
  StationWatchTest() {
    ui::SetResources(&PellorinResources());
    ui::UseVirtualClock();
    for (ui::ListWatcher* w : Watchers()) ui::WatchLists(w);
    ui::WindowState state;
    state.kind = ui::WindowKind::kListView;
    state.wnd = &list_;
    list_.m_hWnd = ui::CreateWindowState(std::move(state));
    for (const STATION_COLUMN_SPEC& column : STATION_COLUMNS)
      list_.InsertColumn(column.id, Text(column.header_id), column.format, column.width);
  }
  ~StationWatchTest() override {
    for (ui::ListWatcher* w : Watchers()) ui::StopWatchingLists(w);
    DestroyWindow(list_.m_hWnd);
    ui::UseRealClock();
  }
  std::vector<ui::ListWatcher*> Watchers() { return {&watch_, &log_, &metrics_}; }

  void RunTo(std::uint64_t at_ms) {
    while (ui::NowMs() < at_ms) {
      ui::AdvanceVirtualTime(std::min<std::uint64_t>(50, at_ms - ui::NowMs()));
      ui::RunBeforeWaitHooks();
    }
  }
  // A first datagram: a row with an empty status.
  int Heard(const char* name, const char* node, const char* minutes = "5") {
    int row = list_.InsertItem(list_.GetItemCount(), "00");
    list_.SetItemText(row, COL_NAME, name);
    list_.SetItemText(row, COL_NODE, node);
    list_.SetItemText(row, COL_MINUTES, minutes);
    list_.SetItemText(row, COL_ERROR, "0%");
    list_.SetItemWritten(row);
    ui::RunBeforeWaitHooks();
    return row;
  }
  // A later datagram of a known station, as the monitor writes it: its texts again (most often
  // the same), the status, and the row marked written.
  void Datagram(int row, UINT status = IDS_STATUS_ACTIVE) {
    list_.SetItemText(row, COL_MINUTES, list_.GetItemText(row, COL_MINUTES));
    list_.SetItemText(row, COL_ERROR, list_.GetItemText(row, COL_ERROR));
    list_.SetItemText(row, COL_STATUS, Text(status));
    list_.SetItemWritten(row);
    ui::RunBeforeWaitHooks();
  }
  void Status(int row, UINT id) {
    list_.SetItemText(row, COL_STATUS, Text(id));
    ui::RunBeforeWaitHooks();
  }
  void Cell(int row, STATION_COLUMN column, const char* text) {
    list_.SetItemText(row, column, text);
    ui::RunBeforeWaitHooks();
  }
  // The ageing pass: every row but "Local" reads "Inactive".
  void Sweep() {
    for (int row = 0; row < list_.GetItemCount(); ++row)
      if (list_.GetItemText(row, COL_STATUS) != Text(IDS_STATUS_LOCAL))
        list_.SetItemText(row, COL_STATUS, Text(IDS_STATUS_INACTIVE));
    ui::RunBeforeWaitHooks();
  }

  // The value of a sample of a family in a scrape now, or -1 when there is none.
  double Scraped(const std::string& family, const std::string& label, const std::string& value) {
    for (const auto& f : metrics_.Collect()) {
      if (f.name != family) continue;
      for (const auto& m : f.metric)
        for (const auto& l : m.label)
          if (l.name == label && l.value == value) return m.gauge.value;
    }
    return -1;
  }

  CListCtrl list_;
  RecordingWatch watch_;
  CStationLog log_;
  CStationMetrics metrics_;
};

// Every station sends each second, half a second past it; the pass comes every 8 s. ALDER's
// datagrams are lost for 4 s after the pass at 16 s, when its row last changed text at 8.5 s:
// only the writes that changed nothing tell that it was heard since. BIRCH stops after 20.5 s,
// ALDER after 30.5 s; ALDER is back from 45.5 s to 50.5 s. VM is this station.
TEST_F(StationWatchTest, LostDatagramsAndPassesAreNoChangeAStationThatStopsIsDown10sLater) {
  const int vm = Heard("VM             ", "020000000001", "0");
  Datagram(vm, IDS_STATUS_LOCAL);
  const int alder = Heard("ALDER          ", "0200000000A1");
  const int birch = Heard("BIRCH          ", "0200000000B1");
  for (std::uint64_t second = 0; second <= 60; ++second) {
    RunTo(second * 1000);
    if (second % 8 == 0) Sweep();
    RunTo(second * 1000 + 500);
    Datagram(vm, IDS_STATUS_LOCAL);
    const bool alder_sends = second <= 30 || (second >= 45 && second <= 50);
    if (alder_sends && !(second >= 16 && second <= 19)) Datagram(alder);
    if (second <= 20) Datagram(birch);
  }
  RunTo(62000);

  const std::vector<LoggedChange> expected = {
      {0, STATION_CHANGE::FIRST_HEARD, "VM"},    {0, STATION_CHANGE::FIRST_HEARD, "ALDER"},
      {0, STATION_CHANGE::FIRST_HEARD, "BIRCH"}, {30500, STATION_CHANGE::DOWN, "BIRCH"},
      {40500, STATION_CHANGE::DOWN, "ALDER"},    {45500, STATION_CHANGE::BACK, "ALDER"},
      {60500, STATION_CHANGE::DOWN, "ALDER"},  // the pass at 56 s, last heard at 50.5 s
  };
  ASSERT_EQ(watch_.logged.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(watch_.logged[i].change, expected[i].change) << i;
    EXPECT_EQ(watch_.logged[i].name, expected[i].name) << i;
    // Read at the change, or at the next reading a second later at most.
    EXPECT_GE(watch_.logged[i].at_ms, expected[i].at_ms) << i;
    EXPECT_LE(watch_.logged[i].at_ms, expected[i].at_ms + 1000) << i;
  }
}

TEST_F(StationWatchTest, ScrapeJudgesUpAtItsOwnTimeAndCountsRowsByStatus) {
  const int vm = Heard("VM             ", "020000000001", "0");
  Status(vm, IDS_STATUS_LOCAL);
  const int alder = Heard("ALDER", "0200000000A1", "7");
  Cell(alder, COL_ERROR, "3%");
  const int birch = Heard("BIRCH", "0200000000B1", "65535");
  Cell(birch, COL_ERROR, "255%");
  RunTo(1000);
  Datagram(alder);
  EXPECT_EQ(Scraped("pellorin_station_up", "name", "ALDER"), 1);
  EXPECT_EQ(Scraped("pellorin_station_last_heard_seconds", "name", "ALDER"), 0);
  EXPECT_EQ(Scraped("pellorin_station_running_seconds", "name", "ALDER"), 7 * 60);
  EXPECT_EQ(Scraped("pellorin_station_error_rate_percent", "name", "ALDER"), 3);
  EXPECT_EQ(Scraped("pellorin_station_running_seconds", "name", "BIRCH"), 65535 * 60);
  EXPECT_EQ(Scraped("pellorin_station_error_rate_percent", "name", "BIRCH"), 255);
  EXPECT_EQ(Scraped("pellorin_rows", "status", "Local"), 1);
  EXPECT_EQ(Scraped("pellorin_rows", "status", "Active"), 1);
  EXPECT_EQ(Scraped("pellorin_rows", "status", "Inactive"), 0);
  EXPECT_EQ(Scraped("pellorin_rows", "status", "none"), 1);  // BIRCH, heard once

  RunTo(8000);
  Sweep();
  // No reading falls between the sweep and the scrapes: the scrape judges by its own clock.
  ui::AdvanceVirtualTime(1500);
  EXPECT_EQ(Scraped("pellorin_station_last_heard_seconds", "name", "ALDER"), 8.5);
  EXPECT_EQ(Scraped("pellorin_station_up", "name", "ALDER"), 1);
  EXPECT_EQ(Scraped("pellorin_station_up", "name", "BIRCH"), 1);
  ui::AdvanceVirtualTime(500);  // 10 s after BIRCH was heard, 9 s after ALDER
  EXPECT_EQ(Scraped("pellorin_station_up", "name", "BIRCH"), 0);
  EXPECT_EQ(Scraped("pellorin_station_up", "name", "ALDER"), 1);
  ui::AdvanceVirtualTime(1000);
  EXPECT_EQ(Scraped("pellorin_station_up", "name", "ALDER"), 0);
  EXPECT_EQ(Scraped("pellorin_station_up", "name", "VM"), 1);
  EXPECT_EQ(Scraped("pellorin_rows", "status", "Inactive"), 2);
}

TEST_F(StationWatchTest, ARowTakenByAnotherStationAndAnEmptiedListAreReadAsSuch) {
  const int alder = Heard("ALDER", "0200000000A1");
  Heard("BIRCH", "0200000000B1");
  // The list gives ALDER's row to CEDAR, as it does to the longest "Inactive" row when full.
  list_.SetItemText(alder, COL_NAME, "CEDAR");
  list_.SetItemText(alder, COL_NODE, "0200000000C1");
  list_.SetItemText(alder, COL_STATUS, "");
  ui::RunBeforeWaitHooks();
  EXPECT_EQ(Scraped("pellorin_station_up", "name", "ALDER"), -1);
  EXPECT_EQ(Scraped("pellorin_station_up", "name", "CEDAR"), 1);
  ASSERT_EQ(watch_.logged.size(), 3u);
  EXPECT_EQ(watch_.logged[2], (LoggedChange{0, STATION_CHANGE::FIRST_HEARD, "CEDAR"}));

  list_.DeleteAllItems();  // the close: nothing to log
  RunTo(20000);
  EXPECT_EQ(watch_.logged.size(), 3u);
  EXPECT_EQ(Scraped("pellorin_station_up", "name", "BIRCH"), -1);
}

TEST_F(StationWatchTest, LogLinesNameTheStationAndANameCannotForgeALine) {
  testing::internal::CaptureStderr();
  Heard("EVIL\nstation  ", "0200000000E1");
  Heard("BIRCH          ", "0200000000B1");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "station first heard: LANA 00, EVIL\\nstation, node 0200000000E1\n"
            "station first heard: LANA 00, BIRCH, node 0200000000B1\n");
  EXPECT_EQ(Scraped("pellorin_station_up", "name", "EVIL\\nstation"), 1);
}

// The monitor keeps the address of a row's last datagram as the row's item data: the log and the
// metrics carry it, and a station heard from another address is a line of its own.
TEST_F(StationWatchTest, AStationsAddressIsInItsLinesAndLabelsAndANewOneIsLogged) {
  testing::internal::CaptureStderr();
  const int row = list_.InsertItem(0, "00");
  list_.SetItemText(row, COL_NAME, "ALDER");
  list_.SetItemText(row, COL_NODE, "0200000000A1");
  list_.SetItemData(row, 0x0A010007);
  list_.SetItemWritten(row);
  ui::RunBeforeWaitHooks();
  EXPECT_EQ(Scraped("pellorin_station_up", "address", "10.1.0.7"), 1);
  RunTo(1000);
  Datagram(row);  // the same address: nothing to log
  list_.SetItemData(row, 0x0A010009);
  RunTo(2000);
  Datagram(row);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "station first heard: LANA 00, ALDER, node 0200000000A1, address 10.1.0.7\n"
            "station heard from a new address: LANA 00, ALDER, node 0200000000A1, address "
            "10.1.0.9\n");
  EXPECT_EQ(Scraped("pellorin_station_up", "address", "10.1.0.9"), 1);
  EXPECT_EQ(Scraped("pellorin_station_up", "address", "10.1.0.7"), -1);
  EXPECT_EQ(watch_.logged.back(), (LoggedChange{2000, STATION_CHANGE::NEW_ADDRESS, "ALDER"}));
}

TEST(StationWatchOtherLists, AListWithoutTheStationColumnsIsNotRead) {
  ui::SetResources(&PellorinResources());
  RecordingWatch watch;
  ui::WatchLists(&watch);
  CListCtrl list;
  ui::WindowState state;
  state.kind = ui::WindowKind::kListView;
  state.wnd = &list;
  list.m_hWnd = ui::CreateWindowState(std::move(state));
  list.InsertColumn(0, "Name");
  list.InsertItem(0, "ALDER");
  ui::RunBeforeWaitHooks();
  ui::StopWatchingLists(&watch);
  DestroyWindow(list.m_hWnd);
  EXPECT_TRUE(watch.logged.empty());
  int stations = -1;
  watch.ReadStations([&](const auto& s, const auto&) { stations = static_cast<int>(s.size()); });
  EXPECT_EQ(stations, 0);
}

}  // namespace
