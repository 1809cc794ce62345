// The window layer's list watch: a watcher reads a list on the thread that owns it, once per burst
// of changes and again a second later without one, and never after it stopped watching or the
// list is gone.
#include "platform/ui/list_watch.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/clock.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/display.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/window.h"

namespace {

struct Reading {
  HWND list;
  std::uint64_t at_ms;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::uint64_t> written_ms;
  std::vector<LPARAM> data;
};

class RecordingWatcher : public ui::ListWatcher {
 public:
  void OnListDue(HWND list, std::uint64_t now_ms) override {
    Reading reading{list, now_ms, {}, {}, {}, {}};
    ui::ReadList(
        list, [&](const auto& headers, const auto& rows, const auto& written_ms, const auto& data) {
          reading.headers = headers;
          reading.rows = rows;
          reading.written_ms = written_ms;
          reading.data = data;
        });
    readings.push_back(reading);
  }
  std::vector<Reading> readings;
};

// A list control owned by the calling thread.
HWND MakeList(CListCtrl* list) {
  ui::WindowState state;
  state.kind = ui::WindowKind::kListView;
  state.wnd = list;
  list->m_hWnd = ui::CreateWindowState(std::move(state));
  return list->m_hWnd;
}

class ListWatchTest : public ::testing::Test {
 protected:
  ListWatchTest() {
    ui::UseVirtualClock();
    ui::WatchLists(&watcher_);
    MakeList(&list_);
  }
  ~ListWatchTest() override {
    ui::StopWatchingLists(&watcher_);
    if (IsWindow(list_.m_hWnd)) DestroyWindow(list_.m_hWnd);
    ui::UseRealClock();
  }
  RecordingWatcher watcher_;
  CListCtrl list_;
};

TEST_F(ListWatchTest, OneReadingPerBurstThenOneASecondWithoutChanges) {
  list_.InsertColumn(0, "Name", LVCFMT_LEFT, 50);
  list_.InsertItem(0, "first");
  list_.InsertItem(1, "second");
  ui::RunBeforeWaitHooks();
  ASSERT_EQ(watcher_.readings.size(), 1u);
  EXPECT_EQ(watcher_.readings[0].list, list_.m_hWnd);
  EXPECT_EQ(watcher_.readings[0].headers, std::vector<std::string>{"Name"});
  EXPECT_EQ(watcher_.readings[0].rows,
            (std::vector<std::vector<std::string>>{{"first"}, {"second"}}));

  ui::RunBeforeWaitHooks();  // nothing changed, no time passed
  ui::AdvanceVirtualTime(999);
  ui::RunBeforeWaitHooks();
  EXPECT_EQ(watcher_.readings.size(), 1u);

  ui::AdvanceVirtualTime(1);
  ui::RunBeforeWaitHooks();
  ASSERT_EQ(watcher_.readings.size(), 2u);
  EXPECT_EQ(watcher_.readings[1].at_ms, 1000u);

  list_.SetItemText(0, 0, "first");  // the same text: no change
  ui::RunBeforeWaitHooks();
  EXPECT_EQ(watcher_.readings.size(), 2u);
  list_.SetItemText(0, 0, "changed");
  ui::RunBeforeWaitHooks();
  ASSERT_EQ(watcher_.readings.size(), 3u);
  EXPECT_EQ(watcher_.readings[2].rows[0][0], "changed");
}

// A row written afresh with the texts it already shows is no change (no reading, nothing to
// redraw), yet the next reading knows when it was written. A row's written time and item data
// move with it when rows are inserted before it, and go with a clear of the list.
TEST_F(ListWatchTest, ARowWrittenAfreshKeepsItsTimeAndDataWithoutAChange) {
  list_.InsertColumn(0, "Name", LVCFMT_LEFT, 50);
  list_.InsertItem(0, "alder");
  list_.InsertItem(1, "birch");
  ui::RunBeforeWaitHooks();
  ASSERT_EQ(watcher_.readings.size(), 1u);
  EXPECT_EQ(watcher_.readings[0].written_ms, (std::vector<std::uint64_t>{0, 0}));

  ui::AdvanceVirtualTime(300);
  list_.SetItemText(1, 0, "birch");
  EXPECT_TRUE(list_.SetItemWritten(1));
  EXPECT_FALSE(list_.SetItemWritten(2));
  EXPECT_TRUE(list_.SetItemData(1, 0x0A000002));
  EXPECT_FALSE(list_.SetItemData(2, 1));
  ui::RunBeforeWaitHooks();
  EXPECT_EQ(watcher_.readings.size(), 1u);
  ui::AdvanceVirtualTime(700);
  ui::RunBeforeWaitHooks();
  ASSERT_EQ(watcher_.readings.size(), 2u);
  EXPECT_EQ(watcher_.readings[1].written_ms, (std::vector<std::uint64_t>{0, 300}));
  EXPECT_EQ(watcher_.readings[1].data, (std::vector<LPARAM>{0, 0x0A000002}));

  list_.InsertItem(0, "cedar");
  ui::RunBeforeWaitHooks();
  ASSERT_EQ(watcher_.readings.size(), 3u);
  EXPECT_EQ(watcher_.readings[2].rows[2][0], "birch");
  EXPECT_EQ(watcher_.readings[2].written_ms, (std::vector<std::uint64_t>{0, 0, 300}));
  EXPECT_EQ(watcher_.readings[2].data, (std::vector<LPARAM>{0, 0, 0x0A000002}));
  EXPECT_EQ(list_.GetItemData(2), 0x0A000002u);

  list_.DeleteAllItems();
  list_.InsertItem(0, "dogwood");
  ui::RunBeforeWaitHooks();
  ASSERT_EQ(watcher_.readings.size(), 4u);
  EXPECT_EQ(watcher_.readings[3].written_ms, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(watcher_.readings[3].data, (std::vector<LPARAM>{0}));
}

TEST_F(ListWatchTest, AnotherThreadsWaitDoesNotReadThisThreadsList) {
  list_.InsertColumn(0, "Name", LVCFMT_LEFT, 50);
  std::thread([] { ui::RunBeforeWaitHooks(); }).join();
  EXPECT_TRUE(watcher_.readings.empty());
  ui::RunBeforeWaitHooks();
  EXPECT_EQ(watcher_.readings.size(), 1u);
}

TEST_F(ListWatchTest, NoReadingAfterTheWatcherStoppedOrTheListWent) {
  RecordingWatcher second;
  ui::WatchLists(&second);
  list_.InsertColumn(0, "Name", LVCFMT_LEFT, 50);
  ui::StopWatchingLists(&watcher_);
  ui::RunBeforeWaitHooks();
  EXPECT_TRUE(watcher_.readings.empty());
  EXPECT_EQ(second.readings.size(), 1u);

  DestroyWindow(list_.m_hWnd);
  ui::AdvanceVirtualTime(5000);
  ui::RunBeforeWaitHooks();
  EXPECT_EQ(second.readings.size(), 1u);
  ui::StopWatchingLists(&second);
}

TEST(ListRead, OnlyListControlsAreRead) {
  ui::WindowState dialog;
  dialog.kind = ui::WindowKind::kDialog;
  HWND hwnd = ui::CreateWindowState(std::move(dialog));
  bool read = false;
  EXPECT_FALSE(
      ui::ReadList(hwnd, [&](const auto&, const auto&, const auto&, const auto&) { read = true; }));
  EXPECT_FALSE(ui::ReadList(
      nullptr, [&](const auto&, const auto&, const auto&, const auto&) { read = true; }));
  EXPECT_FALSE(read);
  DestroyWindow(hwnd);
}

}  // namespace
