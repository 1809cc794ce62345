#include "platform/ui/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

#include "platform/ui/detail/queue_state.h"

namespace ui {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct ClockState {
  std::atomic<bool> is_virtual{false};
  std::uint64_t virtual_now GUARDED_BY(QueueMutex()) = 0;
  bool advancing GUARDED_BY(QueueMutex()) = false;
  std::multimap<std::uint64_t, std::function<void()>> actions GUARDED_BY(QueueMutex());
  std::vector<std::function<void()>> idle_hooks GUARDED_BY(QueueMutex());
  std::vector<ThreadQueue*> queues GUARDED_BY(QueueMutex());
  SteadyClock::time_point epoch = SteadyClock::now();
};

ClockState& TheClock() {
  static auto* state = new ClockState;  // never destroyed: threads may outlive main
  return *state;
}

std::uint64_t RealNow() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - TheClock().epoch)
          .count());
}

bool QueueIdle(const ThreadQueue* q, std::uint64_t now) REQUIRES(QueueMutex()) {
  return !q->alive || q->windows == 0 || (q->waiting && !HasReadyMessage(*q, now));
}

bool AllIdle() REQUIRES(QueueMutex()) {
  const auto& s = TheClock();
  for (const ThreadQueue* q : s.queues)
    if (!QueueIdle(q, s.virtual_now)) return false;
  return true;
}

std::uint64_t NextEvent() REQUIRES(QueueMutex()) {
  auto& s = TheClock();
  std::uint64_t next = s.actions.empty() ? kNever : s.actions.begin()->first;
  for (const ThreadQueue* q : s.queues)
    if (q->alive) next = std::min(next, NextTimerDue(*q));
  return next;
}

// Removes and returns the actions due at the current virtual time.
std::vector<std::function<void()>> TakeDueActions() REQUIRES(QueueMutex()) {
  auto& s = TheClock();
  std::vector<std::function<void()>> due;
  while (!s.actions.empty() && s.actions.begin()->first <= s.virtual_now) {
    due.push_back(std::move(s.actions.begin()->second));
    s.actions.erase(s.actions.begin());
  }
  return due;
}

// Called while every queue is idle. Runs idle hooks, then moves time to the next event and runs
// the actions due, releasing the lock while they run. Returns false when there is no event to
// move to.
bool AdvanceVirtualTime() REQUIRES(QueueMutex()) {
  auto& s = TheClock();
  s.advancing = true;
  auto hooks = s.idle_hooks;
  QueueMutex().Unlock();
  for (auto& hook : hooks) hook();
  QueueMutex().Lock();
  s.advancing = false;
  if (!AllIdle()) return true;
  std::uint64_t next = NextEvent();
  if (next == kNever) return false;
  s.virtual_now = std::max(s.virtual_now, next);
  auto due = TakeDueActions();
  WakeAllQueues();
  if (!due.empty()) {
    s.advancing = true;
    QueueMutex().Unlock();
    for (auto& action : due) action();
    QueueMutex().Lock();
    s.advancing = false;
    WakeAllQueues();
  }
  return true;
}

}  // namespace

void WakeAllQueues() {
  for (ThreadQueue* q : TheClock().queues) q->wake.notify_all();
}

Mutex& QueueMutex() {
  static auto* mutex = new Mutex;
  return *mutex;
}

std::uint64_t NowLocked() { return TheClock().is_virtual ? TheClock().virtual_now : RealNow(); }

std::uint64_t NowMs() {
  if (!TheClock().is_virtual) return RealNow();
  MutexLock lock(QueueMutex());
  return TheClock().virtual_now;
}

void UseVirtualClock() {
  MutexLock lock(QueueMutex());
  auto& s = TheClock();
  s.is_virtual = true;
  s.virtual_now = 0;
  s.actions.clear();
  s.idle_hooks.clear();
}

void UseRealClock() {
  MutexLock lock(QueueMutex());
  auto& s = TheClock();
  s.is_virtual = false;
  s.actions.clear();
  s.idle_hooks.clear();
  WakeAllQueues();
}

bool IsVirtualClock() { return TheClock().is_virtual; }

void RunAt(std::uint64_t at_ms, std::function<void()> fn) {
  MutexLock lock(QueueMutex());
  TheClock().actions.emplace(at_ms, std::move(fn));
  WakeAllQueues();
}

void AdvanceVirtualTime(std::uint64_t ms) {
  std::vector<std::function<void()>> due;
  {
    MutexLock lock(QueueMutex());
    auto& s = TheClock();
    s.virtual_now += ms;
    due = TakeDueActions();
    WakeAllQueues();
  }
  for (auto& action : due) action();
}

void AddIdleHook(std::function<void()> hook) {
  MutexLock lock(QueueMutex());
  TheClock().idle_hooks.push_back(std::move(hook));
}

void RegisterQueue(ThreadQueue* queue) {
  MutexLock lock(QueueMutex());
  TheClock().queues.push_back(queue);
}

void UnregisterQueue(ThreadQueue* queue) {
  MutexLock lock(QueueMutex());
  auto& qs = TheClock().queues;
  qs.erase(std::remove(qs.begin(), qs.end(), queue), qs.end());
  WakeAllQueues();  // a thread that ended may have been the last busy one
}

void WaitForWork(MutexLock& lock, ThreadQueue& queue) {
  auto& s = TheClock();
  if (!s.is_virtual) {
    std::uint64_t due = NextTimerDue(queue);
    if (due == kNever)
      lock.Wait(queue.wake);
    else
      lock.WaitUntil(queue.wake, s.epoch + std::chrono::milliseconds(due));
    return;
  }
  queue.waiting = true;
  if (!s.advancing && AllIdle()) {
    if (!AdvanceVirtualTime()) lock.Wait(queue.wake);
  } else {
    lock.Wait(queue.wake);
  }
  queue.waiting = false;
}

}  // namespace ui
