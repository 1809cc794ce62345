// The rows a report list view draws itself look as the list's own drawing of the same rows: the
// two side by side on an X server of the test's own, with left, right and centred columns, a
// selected row, the current row and a text too long for its column, are compared pixel for pixel.
// (GTK starts once per process, so this is one scenario.)
#include "platform/ui/wx/report_rows_painter.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/wx/report_list_view.h"
#include "tests/display/list_view_stage.h"

namespace gui_test {
namespace {

using std::chrono::milliseconds;

const std::vector<ui::ListColumn> kColumns = {
    {"Name", 0, 0}, {"Count", 0, 1}, {"State", 0, 2}};  // left, right, centred
const std::vector<int> kWidths = {120, 80, 90};

std::vector<std::vector<std::string>> Rows() {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 12; ++i)
    rows.push_back({"STATION" + std::to_string(i), std::to_string(i * 137), "Active"});
  rows[3][0] = "A-NAME-MUCH-TOO-LONG-FOR-ITS-COLUMN";
  rows[5][2] = "Inactive";
  return rows;
}

// The same rows drawn by the list itself.
class PlainList : public wxListCtrl {
 public:
  PlainList(wxWindow* parent, const wxPoint& at, const wxSize& size)
      : wxListCtrl(parent, wxID_ANY, at, size,
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_NONE),
        rows_(Rows()) {
    const wxListColumnFormat formats[] = {wxLIST_FORMAT_LEFT, wxLIST_FORMAT_RIGHT,
                                          wxLIST_FORMAT_CENTRE};
    for (std::size_t i = 0; i < kColumns.size(); ++i)
      AppendColumn(kColumns[i].header, formats[i], kWidths[i]);
    SetItemCount(static_cast<long>(rows_.size()));
  }

 protected:
  wxString OnGetItemText(long item, long column) const override {
    return wxString::FromUTF8(
        rows_[static_cast<std::size_t>(item)][static_cast<std::size_t>(column)]);
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

// Writes pixels as a PPM image, to look at when they differ.
void WriteImage(const std::string& path, const std::vector<std::uint32_t>& pixels, int width) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %zu\n255\n", width, pixels.size() / static_cast<std::size_t>(width));
  for (std::uint32_t p : pixels) {
    unsigned char rgb[] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                           static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

Rect ScreenRectOf(wxWindow* window) {
  wxPoint at = window->GetScreenPosition();
  wxSize size = window->GetClientSize();
  return Rect{at.x, at.y, size.x, size.y};
}

using ReportRowsPainterTest = ListViewStage;

TEST_F(ReportRowsPainterTest, DrawsRowsAsTheListItselfDoes) {
  HWND hwnd = MakeList(kColumns, Rows());

  wxFrame* frame = nullptr;
  wxWindow* elsewhere = nullptr;  // takes the focus from both lists
  wxListCtrl* lists[2] = {};
  OnDisplayThread([&] {
    frame = MakeFrame(wxSize(700, 380));
    wxSize size(330, 300);
    lists[0] = new PlainList(frame, wxPoint(0, 0), size);
    auto* view = new ui::wx::ReportListView(frame, hwnd, wxPoint(350, 0), size, false);
    lists[1] = view;
    elsewhere = new wxButton(frame, wxID_ANY, "Elsewhere", wxPoint(0, 320));
    view->SetFont(lists[0]->GetFont());
    view->SetColumns(kColumns, kWidths);
    view->RowsChanged();
    for (wxListCtrl* list : lists)
      list->SetItemState(2, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    frame->Show();
    return true;
  });
  wxWindow* rows[2] = {};
  OnDisplayThread([&] {
    for (int i = 0; i < 2; ++i) rows[i] = ui::wx::RowsWindowOf(*lists[i]);
    return true;
  });
  ASSERT_NE(rows[0], nullptr);
  ASSERT_NE(rows[1], nullptr);
  auto [by_list, painted] =
      OnDisplayThread([&] { return std::make_pair(ScreenRectOf(rows[0]), ScreenRectOf(rows[1])); });
  ASSERT_EQ(by_list.width, painted.width);
  ASSERT_EQ(by_list.height, painted.height);

  // What a list shows with the focus on `focused` (null: on neither list), once it has drawn:
  // two looks 150 ms apart agree, or, given `until`, it shows that.
  auto shown = [&](wxWindow* focused, const Rect& where,
                   const std::vector<std::uint32_t>* until = nullptr) {
    OnDisplayThread([&] {
      (focused ? focused : elsewhere)->SetFocus();
      frame->Update();
      return true;
    });
    std::vector<std::uint32_t> last, now = x().Pixels(where);
    for (int i = 0; i < 40; ++i) {
      if (until ? now == *until : !now.empty() && now == last) break;
      std::this_thread::sleep_for(milliseconds(150));
      last = std::exchange(now, x().Pixels(where));
    }
    return now;
  };
  for (int focused : {-1, 0}) {
    SCOPED_TRACE(focused < 0 ? "no list has the focus" : "the list has the focus");
    std::vector<std::uint32_t> expected = shown(focused < 0 ? nullptr : lists[0], by_list);
    std::vector<std::uint32_t> drawn = shown(focused < 0 ? nullptr : lists[1], painted, &expected);
    ASSERT_EQ(expected.size(), drawn.size());
    ASSERT_FALSE(expected.empty());
    std::size_t text_pixels = 0, differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (expected[i] != expected[0]) ++text_pixels;
      if (expected[i] != drawn[i]) ++differing;
    }
    EXPECT_GT(text_pixels, 2000u) << "the list drew no rows to compare with";
    EXPECT_EQ(differing, 0u) << differing << " of " << expected.size() << " pixels differ; "
                             << "images in " << testing::TempDir();
    if (differing) {
      std::string tag = focused < 0 ? "" : "-focused";
      WriteImage(testing::TempDir() + "rows-by-the-list" + tag + ".ppm", expected, by_list.width);
      WriteImage(testing::TempDir() + "rows-painted" + tag + ".ppm", drawn, painted.width);
    }
  }
}

}  // namespace
}  // namespace gui_test
