// The display used without a screen: nothing is drawn; a message box is answered OK at once
// and its text goes to standard error; list controls are shown through the application's list
// view, if it gave one (the layer knows no columns, so it cannot tell what a row means).
#pragma once

#include "platform/ui/display.h"
#include "platform/ui/list_watch.h"

namespace ui {

class HeadlessDisplay final : public Display {
 public:
  bool Start() override;
  void Stop() override;
  void OnWindowChange(HWND hwnd, Change change) override;

 private:
  ListWatcher* list_view_ = nullptr;
};

// The watcher through which a headless display started from now on shows list controls, as
// lines on standard error; null for none.
void SetHeadlessListView(ListWatcher* view);

}  // namespace ui
