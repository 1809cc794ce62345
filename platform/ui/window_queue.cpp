// The queue functions that name a window: they go to the queue of the thread that owns it.
#include <algorithm>

#include "platform/mutex.h"
#include "platform/ui/detail/queue_state.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/message_queue.h"

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto queue = ui::OwnerQueue(hwnd);
  if (!queue) return FALSE;
  ui::PostToQueue(*queue, MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
  return TRUE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, void* /*timerProc*/) {
  auto queue = ui::OwnerQueue(hwnd);
  if (!queue) return 0;
  MutexLock lock(ui::QueueMutex());
  std::uint64_t period = std::max<UINT>(elapseMs, 1);
  std::uint64_t due = ui::NowLocked() + period;
  auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                         [&](const ui::WindowTimer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it != queue->timers.end())
    *it = ui::WindowTimer{hwnd, id, period, due};
  else
    queue->timers.push_back(ui::WindowTimer{hwnd, id, period, due});
  queue->wake.notify_all();
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto queue = ui::OwnerQueue(hwnd);
  if (!queue) return FALSE;
  MutexLock lock(ui::QueueMutex());
  auto removed = std::erase_if(
      queue->timers, [&](const ui::WindowTimer& t) { return t.hwnd == hwnd && t.id == id; });
  return removed ? TRUE : FALSE;
}
