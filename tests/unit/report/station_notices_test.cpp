// The desktop notices at a thousand stations, on the virtual clock: the list changes at every
// wait of its thread, as the monitor's poll writes the datagrams in, yet the notices read it at
// most once a second, and still tell a station that stops, and its return, in time.
#include "report/station_notices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/clock.h"
#include "platform/ui/display.h"
#include "platform/ui/framework.h"
#include "platform/ui/notifications.h"
#include "report/station_columns.h"
#include "res/resource.h"
#include "tests/support/station_list_window.h"

namespace {

struct Shown {
  std::uint64_t at_ms;
  int key;
  std::string summary;
};

// A display that records the notices it is asked to show.
class NoticeRecorder : public ui::Display {
 public:
  bool Start() override { return true; }
  void Stop() override {}
  void OnWindowChange(HWND, ui::Change) override {}
  void ShowNotification(const ui::Notification& notification) override {
    shown.push_back({ui::NowMs(), notification.key, notification.summary});
  }
  void CloseNotification(int key) override { closed.push_back(key); }
  std::vector<Shown> shown;
  std::vector<int> closed;
};

constexpr int STATIONS = 1000;
constexpr std::uint64_t WAIT_MS = 50;  // the monitor's poll
constexpr int WAITS_A_SECOND = 1000 / WAIT_MS;
constexpr std::uint64_t SWEEP_MS = 8000;

class StationNoticesTest : public ::testing::Test {
 protected:
  StationNoticesTest() {
    ui::SetResources(&PellorinResources());
    ui::UseVirtualClock();
    ui::SetActiveDisplay(&display_);
    ui::WatchLists(&notices_);
    CreateStationList(&list_);
    for (int i = 0; i < STATIONS; ++i) {
      char name[32], node[32];
      std::snprintf(name, sizeof name, "S%04d", i);
      std::snprintf(node, sizeof node, "02000000%04X", i);
      const int row = list_.InsertItem(i, "00");
      list_.SetItemText(row, COL_NAME, name);
      list_.SetItemText(row, COL_NODE, node);
      list_.SetItemText(row, COL_MINUTES, "5");
      list_.SetItemText(row, COL_ERROR, "0%");
      list_.SetItemWritten(row);
    }
    ui::RunBeforeWaitHooks();
  }
  ~StationNoticesTest() override {
    ui::StopWatchingLists(&notices_);
    DestroyWindow(list_.m_hWnd);
    ui::SetActiveDisplay(nullptr);
    ui::UseRealClock();
  }

  // Runs the LAN to at_ms: every station but those `silent` says sends once a second, its
  // datagram written in at one of the second's waits (a twentieth of the stations at each);
  // the ageing pass marks every row "Inactive" every 8 s. `each_wait` runs after every wait.
  template <typename Silent, typename EachWait>
  void RunTo(std::uint64_t at_ms, Silent silent, EachWait each_wait) {
    const CString active = ResourceText(IDS_STATUS_ACTIVE),
                  inactive = ResourceText(IDS_STATUS_INACTIVE);
    while (ui::NowMs() < at_ms) {
      ui::AdvanceVirtualTime(WAIT_MS);
      const std::uint64_t now = ui::NowMs();
      if (now % SWEEP_MS == 0)
        for (int row = 0; row < STATIONS; ++row) list_.SetItemText(row, COL_STATUS, inactive);
      const int slot = static_cast<int>(now / WAIT_MS % WAITS_A_SECOND);
      for (int row = slot; row < STATIONS; row += WAITS_A_SECOND) {
        if (silent(row, now)) continue;
        list_.SetItemText(row, COL_STATUS, active);
        list_.SetItemWritten(row);
      }
      ui::RunBeforeWaitHooks();
      each_wait();
    }
  }

  CListCtrl list_;
  NoticeRecorder display_;
  CStationNotices notices_;
};

// S0500 stops after 20 s and sends again from 40 s on. Every wait changes the list (row 0's
// minutes count the waits, besides the datagrams' statuses); the notices' readings, told apart by
// the minutes they read, come a second apart.
TEST_F(StationNoticesTest, ReadTheListOnceASecondAndTellAStationDownAndBackInTime) {
  constexpr int STOPS = 500;
  const auto silent = [](int row, std::uint64_t now) {
    return row == STOPS && now > 20000 && now < 40000;
  };
  int waits = 0;
  std::set<WORD> readings;
  const auto each_wait = [&] {
    ++waits;
    list_.SetItemText(0, COL_MINUTES, std::to_string(waits).c_str());
    ui::RunBeforeWaitHooks();
    notices_.ReadStations(
        [&](const std::vector<STATION_STATE>& stations, const std::vector<std::string>&) {
          ASSERT_EQ(stations.size(), static_cast<std::size_t>(STATIONS));
          readings.insert(stations[0].minutes);
        });
  };
  RunTo(60000, silent, each_wait);

  EXPECT_EQ(waits, 1200);
  // One reading a second: the first (before any wait) and one for each of the 60 seconds.
  EXPECT_GE(readings.size(), 60u);
  EXPECT_LE(readings.size(), 62u);

  // Down 10 s after it was last heard (20 s), told once its news has gathered for 2 s; back at
  // 40 s, told in the same notice's place.
  ASSERT_EQ(display_.shown.size(), 2u);
  EXPECT_EQ(display_.shown[0].summary, "S0500 is down");
  EXPECT_GE(display_.shown[0].at_ms, 30000u + NEWS_GATHER_MS);
  EXPECT_LE(display_.shown[0].at_ms, 30000u + NEWS_GATHER_MS + 2000);
  EXPECT_EQ(display_.shown[1].summary, "S0500 is back");
  EXPECT_GE(display_.shown[1].at_ms, 40000u + NEWS_GATHER_MS);
  EXPECT_LE(display_.shown[1].at_ms, 40000u + NEWS_GATHER_MS + 2000);
  EXPECT_EQ(display_.shown[1].key, display_.shown[0].key);
  EXPECT_TRUE(display_.closed.empty());
}

}  // namespace
