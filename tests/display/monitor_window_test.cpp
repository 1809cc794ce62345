// The monitor program on a desktop: its window, the ways to end it, the keyboard in it, the
// splash, and how fast it comes up. Each test runs its own X server with a window manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include "tests/support/desktop_test.h"
#include "tests/support/program_run.h"
#include "tests/support/program_windows.h"
#include "tests/support/wait_until.h"

namespace gui_test {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kStartTimeout(10000);
constexpr milliseconds kExitTimeout(5000);

class MonitorWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (!IsSkipped() && !HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }

  xcb_window_t ShownMonitor(const ProgramRun& run) {
    auto monitor = WaitForShownMonitor(*x_, run.pid(), kStartTimeout);
    EXPECT_TRUE(monitor) << "no monitor window; the program said: " << run.ErrorOutput();
    return monitor.value_or(XCB_NONE);
  }

  std::pair<int, int> QuitButtonCentre(xcb_window_t monitor) {
    Rect quit = QuitButtonRect(*x_, monitor);
    return {quit.x + quit.width / 2, quit.y + quit.height / 2};
  }
};

TEST_F(MonitorWindowTest, WindowIsTitledFixedInSizeAndHasTheIcon) {
  ProgramRun run;
  xcb_window_t monitor = ShownMonitor(run);
  ASSERT_NE(monitor, XCB_NONE);
  // 279 x 226 dialog units come to at least 418 x 367 pixels with the smallest usual font.
  auto [width, height] = x_->Size(monitor);
  EXPECT_GE(width, 418);
  EXPECT_GE(height, 367);
  // WM_NORMAL_HINTS: minimum (fields 5, 6) and maximum (7, 8) both equal the size.
  auto hints = x_->Cardinals(monitor, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
  ASSERT_GE(hints.size(), 9u);
  EXPECT_EQ(hints[5], static_cast<std::uint32_t>(width));
  EXPECT_EQ(hints[6], static_cast<std::uint32_t>(height));
  EXPECT_EQ(hints[7], static_cast<std::uint32_t>(width));
  EXPECT_EQ(hints[8], static_cast<std::uint32_t>(height));
  // _NET_WM_ICON starts with the 32 x 32 image.
  auto icon = x_->Cardinals(monitor, x_->Atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL);
  ASSERT_GE(icon.size(), 2u);
  EXPECT_EQ(icon[0], 32u);
  EXPECT_EQ(icon[1], 32u);
}

TEST_F(MonitorWindowTest, QuitEscEnterSpaceAndTheCloseBoxEndTheProgram) {
  struct Ending {
    const char* name;
    std::function<void(XSession&, xcb_window_t)> act;
  };
  auto key = [](const char* keys) {
    return [keys](XSession& x, xcb_window_t w) {
      x.Run("xdotool windowactivate --sync " + std::to_string(w) + " key " + keys);
    };
  };
  const Ending endings[] = {
      {"click on QUIT",
       [this](XSession& x, xcb_window_t w) {
         auto [cx, cy] = QuitButtonCentre(w);
         x.Run("xdotool mousemove --sync " + std::to_string(cx) + " " + std::to_string(cy) +
               " click 1");
       }},
      {"Space on the focused QUIT button", key("space")},
      {"Esc", key("Escape")},
      {"Enter", key("Return")},
      {"close box", [](XSession& x, xcb_window_t w) { x.RequestClose(w); }},
      {"Alt+F4", key("alt+F4")},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    ProgramRun run;
    xcb_window_t monitor = ShownMonitor(run);
    ASSERT_NE(monitor, XCB_NONE);
    // Nothing may lie over the button when it is clicked: wait for the splash to go.
    ASSERT_TRUE(WaitForSplashToComeAndGo(*x_, run.pid(), kStartTimeout));
    ending.act(*x_, monitor);
    EXPECT_TRUE(run.WaitForExit(kExitTimeout)) << run.ErrorOutput();
    EXPECT_EQ(run.FaultReports(), "");
  }
}

// The selected row of the station list, as drawn: the rows of the list's middle (the list takes
// 9..269 x 7..187 of the dialog's 279 x 226 units) whose pixels are mostly the selection's colour
// (a saturated blue in GTK's default theme); {top, bottom} of that band, or {-1, -1}.
std::pair<int, int> SelectedRowBand(const XSession& x, xcb_window_t monitor) {
  Rect window = x.ScreenRect(monitor);
  Rect list{window.x + window.width * 12 / 100, window.y + window.height * 9 / 100,
            window.width * 70 / 100, window.height * 72 / 100};
  std::vector<std::uint32_t> pixels = x.Pixels(list);
  int top = -1, bottom = -1;
  for (int y = 0; y < list.height && !pixels.empty(); ++y) {
    int selected = 0;
    for (int x_at = 0; x_at < list.width; ++x_at) {
      std::uint32_t p = pixels[static_cast<std::size_t>(y * list.width + x_at)];
      int r = (p >> 16) & 0xFF, b = p & 0xFF;
      if (b - r > 80) ++selected;
    }
    if (selected * 2 < list.width) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  return {top, bottom};
}

TEST_F(MonitorWindowTest, TabReachesTheListWhoseArrowAndPageKeysMoveTheSelectionThenQuit) {
  ProgramRun run(40);
  xcb_window_t monitor = ShownMonitor(run);
  ASSERT_NE(monitor, XCB_NONE);
  ASSERT_TRUE(WaitForSplashToComeAndGo(*x_, run.pid(), kStartTimeout));
  // The list is full: 40 stations and the local one, more than it shows at once.
  std::this_thread::sleep_for(milliseconds(3000));
  auto press = [&](const std::string& keys) {
    x_->Run("xdotool windowactivate --sync " + std::to_string(monitor) + " key --delay 150 " +
            keys);
    std::this_thread::sleep_for(milliseconds(400));
    return SelectedRowBand(*x_, monitor);
  };
  EXPECT_EQ(SelectedRowBand(*x_, monitor).first, -1) << "a row is selected at the start";
  // The focus starts on QUIT; Tab takes it to the list, where Space does not end the program.
  auto first = press("Tab Down");
  ASSERT_GE(first.first, 0) << "Tab and Down selected no row";
  const int row_height = first.second - first.first + 1;
  auto second = press("space Down");
  EXPECT_FALSE(run.Exited()) << "Space in the list ended the program";
  EXPECT_NEAR(second.first - first.first, row_height, 2) << "Down moved the selection by no row";
  auto page = press("Next");
  EXPECT_GT(page.first, second.first + 3 * row_height) << "Page Down moved less than a page";
  auto end = press("End");
  EXPECT_GE(end.first, page.first) << "End did not reach the list's last row";
  auto page_up = press("Prior");
  EXPECT_LT(page_up.first, end.first) << "Page Up did not move the selection up";
  auto home = press("Home");
  EXPECT_LE(home.first, first.first) << "Home did not come back to the first row";
  EXPECT_EQ(press("Up"), home) << "Up moved past the first row";
  // Tab leaves the list for QUIT, which Space presses.
  press("Tab space");
  EXPECT_TRUE(run.WaitForExit(kExitTimeout)) << "Tab did not come back to QUIT";
  EXPECT_EQ(run.FaultReports(), "");
}

TEST_F(MonitorWindowTest, SplashCannotBeClosedAndGoesAboutASecondAfterTheMonitorIsReady) {
  ProgramRun run;
  std::optional<xcb_window_t> splash;
  ASSERT_TRUE(WaitUntil([&] { return (splash = FindShownSplash(*x_, run.pid())).has_value(); },
                        kStartTimeout, milliseconds(2)));
  x_->RequestClose(*splash);

  // Borderless, centred on the screen, above the other windows.
  auto [width, height] = x_->Size(*splash);
  EXPECT_EQ(x_->Size(x_->TopAncestor(*splash)), std::make_pair(width, height));
  auto reply = xcb_translate_coordinates_reply(
      x_->connection(), xcb_translate_coordinates(x_->connection(), *splash, x_->root(), 0, 0),
      nullptr);
  ASSERT_TRUE(reply);
  EXPECT_NEAR(reply->dst_x + width / 2, 1280 / 2, 2);
  EXPECT_NEAR(reply->dst_y + height / 2, 1024 / 2, 2);
  std::free(reply);
  auto states = x_->Cardinals(*splash, x_->Atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
  EXPECT_NE(std::find(states.begin(), states.end(), x_->Atom("_NET_WM_STATE_ABOVE")), states.end());

  ASSERT_TRUE(WaitForShownMonitor(*x_, run.pid(), kStartTimeout));
  Clock::time_point monitor_ready = Clock::now();
  ASSERT_TRUE(
      WaitUntil([&] { return !x_->IsViewable(*splash); }, milliseconds(5000), milliseconds(2)));
  Clock::time_point gone = Clock::now();
  // The close request was dropped: the splash stayed until its first once-a-second look, which
  // comes a second after it was made, so more than a second after the program started.
  EXPECT_GE(duration_cast<milliseconds>(gone - run.started()).count(), 1000);
  EXPECT_LE(duration_cast<milliseconds>(gone - monitor_ready).count(), 1500);
  EXPECT_FALSE(run.Exited());
}

TEST_F(MonitorWindowTest, SplashIsAboveTheMonitorInEveryStart) {
  for (int start = 0; start < 5; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    ProgramRun run;
    xcb_window_t monitor = ShownMonitor(run);
    ASSERT_NE(monitor, XCB_NONE);
    // The splash may come up a moment after the monitor, as its thread makes it.
    std::optional<xcb_window_t> splash;
    ASSERT_TRUE(WaitUntil([&] { return (splash = FindShownSplash(*x_, run.pid())).has_value(); },
                          kStartTimeout, milliseconds(2)));
    // The stacking the window manager keeps, bottom first, while both are shown.
    auto stacking =
        x_->Cardinals(x_->root(), x_->Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    auto splash_at = std::find(stacking.begin(), stacking.end(), *splash);
    auto monitor_at = std::find(stacking.begin(), stacking.end(), monitor);
    ASSERT_NE(splash_at, stacking.end());
    ASSERT_NE(monitor_at, stacking.end());
    EXPECT_GT(splash_at, monitor_at) << "the splash is below the monitor";
  }
}

// Not a pass/fail figure as such: it prints the start time and the memory the program takes,
// and fails only when they are far off (the bounds leave room for sanitizer builds).
TEST_F(MonitorWindowTest, StartsQuicklyAndStaysSmall) {
  ProgramRun run;
  xcb_window_t monitor = ShownMonitor(run);
  ASSERT_NE(monitor, XCB_NONE);
  auto start_ms = duration_cast<milliseconds>(Clock::now() - run.started()).count();
  std::this_thread::sleep_for(milliseconds(2000));
  long rss_kib = run.ResidentKiB();
  std::printf("start to monitor window shown: %lld ms; resident memory: %ld KiB\n",
              static_cast<long long>(start_ms), rss_kib);
  RecordProperty("start_ms", std::to_string(start_ms));
  RecordProperty("resident_kib", std::to_string(rss_kib));
  EXPECT_LT(start_ms, 3000);
  EXPECT_LT(rss_kib, 400 * 1024);
}

}  // namespace
}  // namespace gui_test
