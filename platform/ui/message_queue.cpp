#include "platform/ui/message_queue.h"

#include <algorithm>

#include "platform/ui/clock.h"
#include "platform/ui/detail/queue_state.h"
#include "platform/ui/display.h"

namespace ui {
namespace {

// Owns the calling thread's queue; on thread exit the queue stops taking part in virtual time
// but lives on while windows still refer to it.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
  QueueHolder() { RegisterQueue(queue.get()); }
  ~QueueHolder() {
    {
      MutexLock lock(QueueMutex());
      queue->alive = false;
      queue->posted.clear();
      queue->timers.clear();
    }
    UnregisterQueue(queue.get());
  }
};

QueueHolder& Holder() {
  thread_local QueueHolder holder;
  return holder;
}

bool InFilter(UINT message, UINT lo, UINT hi) {
  return (lo == 0 && hi == 0) || (message >= lo && message <= hi);
}

// Takes the next message for the filter, posted messages before timers.
bool TakeMessage(ThreadQueue& q, MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove)
    REQUIRES(QueueMutex()) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if ((hwnd && it->hwnd != hwnd) || !InFilter(it->message, lo, hi)) continue;
    *msg = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  if (!InFilter(WM_TIMER, lo, hi)) return false;
  std::uint64_t now = NowLocked();
  WindowTimer* due = nullptr;
  for (auto& t : q.timers)
    if ((!hwnd || t.hwnd == hwnd) && t.due <= now && (!due || t.due < due->due)) due = &t;
  if (!due) return false;
  *msg = MSG{due->hwnd, WM_TIMER, due->id, 0, static_cast<DWORD>(now), {0, 0}};
  if (remove) {
    // Fold missed ticks into this one and stay on the timer's grid.
    std::uint64_t missed = (now - due->due) / due->period;
    due->due += (missed + 1) * due->period;
  }
  return true;
}

}  // namespace

std::uint64_t NextTimerDue(const ThreadQueue& queue) {
  std::uint64_t next = kNever;
  for (const auto& t : queue.timers) next = std::min(next, t.due);
  return next;
}

bool HasReadyMessage(const ThreadQueue& queue, std::uint64_t now) {
  return !queue.posted.empty() || queue.quit || NextTimerDue(queue) <= now;
}

std::shared_ptr<ThreadQueue> CurrentQueue() { return Holder().queue; }

bool IsCurrentQueue(const ThreadQueue& queue) { return Holder().queue.get() == &queue; }

void PostToQueue(ThreadQueue& queue, const MSG& msg) {
  MutexLock lock(QueueMutex());
  if (!queue.alive) return;
  queue.posted.push_back(msg);
  queue.wake.notify_all();
}

void CountWindow(ThreadQueue& queue, int delta) {
  MutexLock lock(QueueMutex());
  queue.windows += delta;
  WakeAllQueues();
}

void KillWindowTimers(ThreadQueue& queue, HWND hwnd) {
  MutexLock lock(QueueMutex());
  std::erase_if(queue.timers, [&](const WindowTimer& t) { return t.hwnd == hwnd; });
}

}  // namespace ui

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  auto& q = *ui::Holder().queue;
  MutexLock lock(ui::QueueMutex());
  return ui::TakeMessage(q, msg, hwnd, filterMin, filterMax, remove & PM_REMOVE) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  auto& q = *ui::Holder().queue;
  MutexLock lock(ui::QueueMutex());
  for (;;) {
    if (q.quit) {
      q.quit = false;
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, 0, {0, 0}};
      return FALSE;
    }
    if (ui::TakeMessage(q, msg, hwnd, filterMin, filterMax, true)) return TRUE;
    lock.Unlock();
    ui::RunBeforeWaitHooks();
    lock.Lock();
    if (ui::TakeMessage(q, msg, hwnd, filterMin, filterMax, true)) return TRUE;
    ui::WaitForWork(lock, q);
  }
}

void PostQuitMessage(int exitCode) {
  auto& q = *ui::Holder().queue;
  MutexLock lock(ui::QueueMutex());
  q.quit = true;
  q.quit_code = exitCode;
}
