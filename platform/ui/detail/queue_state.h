// Internal state shared by the message queues and the clock: one lock guards every queue and
// the virtual clock, so that "every queue is idle" can be decided atomically.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "platform/mutex.h"
#include "platform/ui/win_types.h"

namespace ui {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

Mutex& QueueMutex();

struct WindowTimer {
  HWND hwnd;
  UINT_PTR id;
  std::uint64_t period;
  std::uint64_t due;  // the time of the next tick, on the grid of its period from SetTimer
};

struct ThreadQueue {
  std::deque<MSG> posted GUARDED_BY(QueueMutex());
  std::vector<WindowTimer> timers GUARDED_BY(QueueMutex());
  std::condition_variable wake;
  bool waiting GUARDED_BY(QueueMutex()) = false;  // blocked in GetMessage
  // Live windows owned by the thread; a thread with none holds no time back.
  int windows GUARDED_BY(QueueMutex()) = 0;
  bool alive GUARDED_BY(QueueMutex()) = true;  // its thread has not ended
  bool quit GUARDED_BY(QueueMutex()) = false;
  int quit_code GUARDED_BY(QueueMutex()) = 0;
};

// The earliest due time of the queue's timers, or kNever.
std::uint64_t NextTimerDue(const ThreadQueue& queue) REQUIRES(QueueMutex());
// Whether the queue has a message to hand out now.
bool HasReadyMessage(const ThreadQueue& queue, std::uint64_t now) REQUIRES(QueueMutex());

// Blocks the calling thread's queue, releasing `lock` meanwhile, until it may have a message.
// With virtual time, advances the clock when every queue is idle.
void WaitForWork(MutexLock& lock, ThreadQueue& queue) REQUIRES(QueueMutex());

// Wakes every waiting queue so it looks at its work (and time) again.
void WakeAllQueues() REQUIRES(QueueMutex());
void RegisterQueue(ThreadQueue* queue) EXCLUDES(QueueMutex());
// The window registry counts each queue's windows.
void CountWindow(ThreadQueue& queue, int delta) EXCLUDES(QueueMutex());
void UnregisterQueue(ThreadQueue* queue) EXCLUDES(QueueMutex());
std::uint64_t NowLocked() REQUIRES(QueueMutex());

}  // namespace ui
