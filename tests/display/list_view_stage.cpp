/*
 * Starts a private X server, skipping the test when none is available, then starts the wx display
 * on it; MakeList and MakeFrame record what they make so TearDown can end it.
 */
#include "tests/display/list_view_stage.h"

#include <utility>

#include "platform/ui/window.h"
#include "platform/ui/wx/wx_display.h"

namespace gui_test {

void ListViewStage::SetUp() {
  std::string why;
  x_ = XSession::Start(false, &why, 800, 600);
  if (!x_) GTEST_SKIP() << why;
  display_ = CreateWxDisplay();
  ASSERT_TRUE(display_->Start());
}

void ListViewStage::TearDown() {
  // The frame is destroyed on the display thread before the display stops, since OnDisplayThread
  // waits on the running app.
  if (frame_)
    OnDisplayThread([&] {
      frame_->Destroy();
      return true;
    });
  if (list_) DestroyWindow(list_);
  if (display_) display_->Stop();
}

HWND ListViewStage::MakeList(const std::vector<ui::ListColumn>& columns,
                             std::vector<std::vector<std::string>> rows) {
  ui::WindowState model;
  model.kind = ui::WindowKind::kListView;
  model.columns = columns;
  model.rows = std::move(rows);
  list_ = ui::CreateWindowState(std::move(model));
  return list_;
}

wxFrame* ListViewStage::MakeFrame(const wxSize& size) {
  frame_ = new wxFrame(nullptr, wxID_ANY, "Rows", wxPoint(0, 0), size);
  return frame_;
}

}  // namespace gui_test
