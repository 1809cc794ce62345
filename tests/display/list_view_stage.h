// The stage of a report list view's test: an X server of the test's own, the wx display started
// on it, a model list window, and a frame on the display thread for the test to build its views
// in; all ended when the test ends. Skips the test when no X server can be had. (GTK starts once
// per process, so a test program holds one such test.)
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/display.h"
#include "platform/ui/win_types.h"
#include "tests/support/x_session.h"

namespace gui_test {

class ListViewStage : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs fn on the display thread and waits for it.
  template <typename Fn>
  auto OnDisplayThread(Fn fn) {
    std::promise<decltype(fn())> done;
    wxTheApp->CallAfter([&] { done.set_value(fn()); });
    return done.get_future().get();
  }

  // The model list the views read: no observer mirrors it, the test builds its views.
  HWND MakeList(const std::vector<ui::ListColumn>& columns,
                std::vector<std::vector<std::string>> rows);
  // A frame at the screen's top left, not shown yet; on the display thread.
  wxFrame* MakeFrame(const wxSize& size);

  XSession& x() { return *x_; }

 private:
  std::unique_ptr<XSession> x_;
  std::unique_ptr<ui::Display> display_;
  HWND list_ = nullptr;
  wxFrame* frame_ = nullptr;
};

}  // namespace gui_test
