#include "platform/ui/headless/headless_display.h"

#include <atomic>
#include <string>

#include "platform/log/log_line.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/message_queue.h"

namespace ui {
namespace {

std::atomic<ListWatcher*> g_listView{nullptr};

}  // namespace

void SetHeadlessListView(ListWatcher* view) { g_listView = view; }

bool HeadlessDisplay::Start() {
  list_view_ = g_listView;
  if (list_view_) WatchLists(list_view_);
  return true;
}

void HeadlessDisplay::Stop() {
  if (list_view_) StopWatchingLists(list_view_);
  list_view_ = nullptr;
}

void HeadlessDisplay::OnWindowChange(HWND hwnd, Change change) {
  if (change != Change::kVisibility) return;
  std::string text;
  {
    MutexLock lock(WindowMutex());
    const WindowState* w = FindWindowState(hwnd);
    if (!w || !w->is_message_box || !w->visible) return;
    for (HWND child : w->children)
      if (const WindowState* c = FindWindowState(child); c && c->kind == WindowKind::kStatic)
        text += c->text;
  }
  // The program's message boxes tell why it cannot work: failures, each a line.
  logging::WriteLine(logging::Priority::kError, text);
  PostMessage(hwnd, WM_COMMAND, IDOK, 0);
}

}  // namespace ui
