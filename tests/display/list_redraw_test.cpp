// What a list of many rows costs the X server: the wx display in this process shows a model
// dialog with a long list on an X server of the test's own, and the X DAMAGE extension tells
// what the display draws. Writes that change no text draw nothing; a change shows within about
// a tenth of a second and redraws only its row; a change off the screen draws nothing; a row
// written without pause is redrawn at a bounded rate. (GTK starts once per process, so this is
// one scenario.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/window.h"
#include "platform/ui/wx/wx_display.h"
#include "tests/support/damage_watch.h"
#include "tests/support/x_session.h"

namespace gui_test {
namespace {

using std::chrono::milliseconds;
using Clock = DrawnArea::Clock;

constexpr std::size_t kRows = 400;
constexpr std::size_t kRowsOnScreen = 10;  // at least this many show

// The band that the drawn areas span (empty when nothing was drawn).
Rect Band(const std::vector<DrawnArea>& drawn) {
  if (drawn.empty()) return Rect{};
  int left = INT32_MAX, top = INT32_MAX, right = 0, bottom = 0;
  for (const auto& d : drawn) {
    left = std::min(left, d.x);
    top = std::min(top, d.y);
    right = std::max(right, d.x + d.width);
    bottom = std::max(bottom, d.y + d.height);
  }
  return Rect{left, top, right - left, bottom - top};
}

// Redraws: drawn areas more than 20 ms apart count as separate redraws.
int Redraws(const std::vector<DrawnArea>& drawn) {
  int redraws = 0;
  for (std::size_t i = 0; i < drawn.size(); ++i)
    if (i == 0 || drawn[i].when - drawn[i - 1].when > milliseconds(20)) ++redraws;
  return redraws;
}

// Writes the cell and tells the display, as a list control does, whether or not the text
// changed: a display that counts on the model to filter unchanged writes would draw here.
void WriteCell(HWND list, std::size_t row, const std::string& text, std::size_t column = 1) {
  ui::ChangeWindow(list, ui::Change::kCells, [&](ui::WindowState& w) {
    w.rows[row][column] = text;
    return true;
  });
}

TEST(ListRedrawTest, DrawsOnlyTheRowsOnScreenThatChangedAndAtABoundedRate) {
  std::string why;
  auto x = XSession::Start(false, &why, 800, 600);
  if (!x) GTEST_SKIP() << why;
  DamageWatch damage(x->display());
  if (!damage.ok()) GTEST_SKIP() << "the X server has no DAMAGE extension";
  std::unique_ptr<ui::Display> display = CreateWxDisplay();
  ASSERT_TRUE(display->Start());
  ui::AddWindowObserver(display.get());

  ui::WindowState dialog;
  dialog.kind = ui::WindowKind::kDialog;
  dialog.text = "Rows";
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  dialog.dialog_units = RECT{0, 0, 200, 160};
  HWND hwnd = ui::CreateWindowState(dialog);
  ui::WindowState list;
  list.kind = ui::WindowKind::kListView;
  list.parent = hwnd;
  list.visible = true;
  list.style = WS_BORDER;
  list.dialog_units = RECT{5, 5, 190, 150};
  list.columns = {{"Name", 100, 0}, {"Status", 60, 0}};
  for (std::size_t i = 0; i < kRows; ++i)
    list.rows.push_back({"STATION" + std::to_string(i), "Active"});
  HWND list_hwnd = ui::CreateWindowState(list);
  ShowWindow(hwnd, SW_SHOW);
  ASSERT_TRUE(damage.Settle(milliseconds(500), milliseconds(15000))) << "the window kept drawing";

  // A burst of writes that change no text, to rows on the screen.
  for (int i = 0; i < 2000; ++i) WriteCell(list_hwnd, i % kRowsOnScreen, "Active");
  EXPECT_TRUE(damage.Over(milliseconds(400)).empty()) << "unchanged cells were drawn again";

  // One cell on the screen changes: it shows within about a tenth of a second, and only that
  // cell is drawn, not its whole row.
  auto written = Clock::now();
  WriteCell(list_hwnd, 2, "Inactive");
  std::vector<DrawnArea> one_row = damage.Over(milliseconds(400));
  ASSERT_FALSE(one_row.empty()) << "the change did not show";
  auto shown_after = std::chrono::duration_cast<milliseconds>(one_row.front().when - written);
  EXPECT_LT(shown_after, milliseconds(300))
      << "the change showed after " << shown_after.count() << " ms";

  WriteCell(list_hwnd, 3, "RENAMED", 0);
  WriteCell(list_hwnd, 3, "Inactive");
  std::vector<DrawnArea> both_cells = damage.Over(milliseconds(400));
  EXPECT_LT(2 * Band(one_row).width, Band(both_cells).width)
      << "one cell drew " << Band(one_row).width << " px wide, both cells of a row "
      << Band(both_cells).width << " px";

  // A row far below the screen changes: nothing on the screen is drawn.
  WriteCell(list_hwnd, kRows - 1, "Inactive");
  EXPECT_TRUE(damage.Over(milliseconds(400)).empty()) << "a change off the screen was drawn";

  // Every row on the screen changes: their band is many rows high, the single row's is not.
  for (std::size_t row = 0; row < kRowsOnScreen; ++row) WriteCell(list_hwnd, row, "Gone");
  std::vector<DrawnArea> all_rows = damage.Over(milliseconds(400));
  EXPECT_GE(Band(all_rows).height, 5 * Band(one_row).height)
      << "one changed cell drew " << Band(one_row).height << " px high, " << kRowsOnScreen
      << " drew " << Band(all_rows).height << " px";

  // A row on the screen written without pause for a second, with a new text each time: its
  // redraws are gathered, about one per 100 ms, rather than one per write or per frame.
  auto end = Clock::now() + milliseconds(1000);
  std::thread writer([&] {
    for (int i = 0; Clock::now() < end; ++i) {
      WriteCell(list_hwnd, 1, std::to_string(i));
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  int redraws = Redraws(damage.Over(milliseconds(1200)));
  writer.join();
  EXPECT_GE(redraws, 3) << "a row that keeps changing must keep showing its changes";
  EXPECT_LE(redraws, 15) << "one second of writes drew " << redraws << " times";

  DestroyWindow(hwnd);
  ui::RemoveWindowObserver(display.get());
  display->Stop();
}

}  // namespace
}  // namespace gui_test
