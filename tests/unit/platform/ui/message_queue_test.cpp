// Queue and timer semantics the monitor relies on: order, one pending WM_TIMER per timer,
// restarts counting afresh, cross-thread posts waking a blocked GetMessage, dropped messages.
#include "platform/ui/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "platform/ui/clock.h"
#include "platform/ui/window.h"
#include "tests/unit/platform/ui/test_windows.h"

namespace {

// Reduces messages to their codes so that a whole queue's order can be checked in one expectation.
std::vector<UINT> Kinds(const std::vector<MSG>& messages) {
  std::vector<UINT> kinds;
  for (const MSG& m : messages) kinds.push_back(m.message);
  return kinds;
}

// Each test runs on virtual time with one recorded window of this thread. TearDown drains the
// thread's queue so that messages one test leaves behind do not reach the next test on the same
// thread. Members are destroyed in reverse order, so the window goes before the clock returns to
// real time.
class QueueTest : public ::testing::Test {
 protected:
  VirtualClockScope clock_;
  RecordingWnd wnd_;
  void TearDown() override { DrainQueue(); }
};

TEST_F(QueueTest, PostedMessagesComeInOrderAndBeforeADueTimer) {
  // Timer 1 is due at 10, and time reaches exactly 10 before the two posts. Both posts still come
  // out ahead of WM_TIMER, so a due timer waits behind posted messages.
  SetTimer(wnd_.m_hWnd, 1, 10, nullptr);
  ui::AdvanceVirtualTime(10);
  PostMessage(wnd_.m_hWnd, WM_USER + 1, 0, 0);
  PostMessage(wnd_.m_hWnd, WM_USER + 2, 0, 0);
  EXPECT_EQ(Kinds(DrainQueue()), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_TIMER}));
  KillTimer(wnd_.m_hWnd, 1);
}

TEST_F(QueueTest, MissedTicksFoldIntoOneAndTheTimerKeepsItsGrid) {
  SetTimer(wnd_.m_hWnd, 7, 50, nullptr);
  // With period 50 from time 0, ticks were due at 50, 100 and 150 by time 170.
  ui::AdvanceVirtualTime(170);  // three periods passed
  auto first = DrainQueue();
  // Three missed ticks give one WM_TIMER, and its wParam carries the timer id 7.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].message, WM_TIMER);
  EXPECT_EQ(first[0].wParam, 7u);
  ui::AdvanceVirtualTime(29);  // 199: the next tick is due at 200, not 220
  EXPECT_TRUE(DrainQueue().empty());
  ui::AdvanceVirtualTime(1);
  // At 200 the tick on the original grid is due, so one message comes.
  EXPECT_EQ(DrainQueue().size(), 1u);
  KillTimer(wnd_.m_hWnd, 7);
}

TEST_F(QueueTest, SetTimerOnARunningTimerCountsItsPeriodAfresh) {
  SetTimer(wnd_.m_hWnd, 1, 100, nullptr);
  ui::AdvanceVirtualTime(80);
  SetTimer(wnd_.m_hWnd, 1, 100, nullptr);  // now due at 180
  ui::AdvanceVirtualTime(20);
  // At 100, when the first setting would have fired, nothing comes, so the second SetTimer
  // replaced the schedule rather than adding to it.
  EXPECT_TRUE(DrainQueue().empty());
  ui::AdvanceVirtualTime(80);
  // At 180 exactly one tick comes.
  EXPECT_EQ(Kinds(DrainQueue()), std::vector<UINT>{WM_TIMER});
  KillTimer(wnd_.m_hWnd, 1);
}

// With nothing queued, GetMessage does not wait on virtual time; it moves the clock to the
// earliest due timer (50 rather than 1000) and returns that timer's message.
TEST_F(QueueTest, GetMessageMovesVirtualTimeToTheNextTimer) {
  SetTimer(wnd_.m_hWnd, 1, 1000, nullptr);
  SetTimer(wnd_.m_hWnd, 2, 50, nullptr);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_EQ(ui::NowMs(), 50u);
  KillTimer(wnd_.m_hWnd, 1);
  KillTimer(wnd_.m_hWnd, 2);
}

// RunAt takes absolute virtual times and is given them out of order. GetMessage advances to 100,
// runs that action, and returns the message the action posted. It stops there, so the action at
// 300 has not run.
TEST_F(QueueTest, ScheduledActionsRunWhenTimeReachesThem) {
  std::vector<int> order;
  ui::RunAt(300, [&] { order.push_back(300); });
  ui::RunAt(100, [&] {
    order.push_back(100);
    PostMessage(wnd_.m_hWnd, WM_USER, 0, 0);
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(ui::NowMs(), 100u);
  EXPECT_EQ(order, std::vector<int>{100});
}

TEST_F(QueueTest, KillTimerOfAnUnknownTimerOrWindowIsHarmless) {
  // Killing an unknown id, a null handle or a handle that was never created gives FALSE. SetTimer
  // on such a handle returns 0 instead of a timer id.
  EXPECT_FALSE(KillTimer(wnd_.m_hWnd, 999));
  EXPECT_FALSE(KillTimer(nullptr, 1));
  EXPECT_FALSE(KillTimer(reinterpret_cast<HWND>(0x1234), 1));
  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x1234), 1, 10, nullptr), 0u);
}

TEST_F(QueueTest, MessagesForADestroyedWindowAreDropped) {
  RecordingWnd doomed;
  PostMessage(doomed.m_hWnd, WM_USER, 0, 0);
  SetTimer(doomed.m_hWnd, 1, 10, nullptr);
  HWND handle = doomed.m_hWnd;
  // Both the message posted earlier and the timer set earlier belong to the window destroyed here.
  DestroyWindow(handle);
  // After destruction a new post fails outright.
  EXPECT_FALSE(PostMessage(handle, WM_USER, 0, 0));
  ui::AdvanceVirtualTime(20);
  // Whatever is left is dispatched, so the check below also shows that nothing reached the
  // destroyed window's handler.
  for (const MSG& m : DrainQueue()) {
    EXPECT_NE(m.message, WM_TIMER) << "a destroyed window's timer still fired";
    DispatchMessage(&m);
  }
  EXPECT_TRUE(doomed.received.empty());
}

TEST(QueueThreads, APostFromAnotherThreadWakesABlockedGetMessage) {
  RecordingWnd wnd;
  std::thread poster([h = wnd.m_hWnd] {
    // This runs on real time. The 20 ms sleep normally lets GetMessage start waiting first, so the
    // post has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(h, WM_USER + 5, 1, 2);
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  poster.join();
  EXPECT_EQ(msg.message, WM_USER + 5);
  EXPECT_EQ(msg.hwnd, wnd.m_hWnd);
}

TEST(QueueThreads, SendMessageToAnotherThreadsWindowDoesNotRunItsHandler) {
  std::atomic<HWND> other{nullptr};
  std::latch created(1), sent(1);
  std::thread owner([&] {
    RecordingWnd wnd;
    other = wnd.m_hWnd;
    created.count_down();
    // The latches keep this window alive until the send from the main thread has returned, and
    // only then is it checked for messages.
    sent.wait();
    EXPECT_TRUE(wnd.received.empty());
  });
  created.wait();
  // A send to a window of another thread returns 0 here without running that window's WindowProc.
  EXPECT_EQ(SendMessage(other, WM_USER, 0, 0), 0);
  sent.count_down();
  owner.join();
}

// Virtual time may not jump while another thread that owns a queue is still busy. The timer due at
// 10 is delivered only after the busy thread has slept its 50 ms of real time, and the clock then
// reads exactly 10.
TEST(QueueThreads, VirtualTimeWaitsForEveryQueueToBeIdle) {
  VirtualClockScope clock;
  std::atomic<bool> busy_done{false};
  std::atomic<std::uint64_t> timer_seen_at{0};
  std::atomic<bool> timer_saw_busy_done{false};
  std::thread busy;
  {
    RecordingWnd wnd;
    SetTimer(wnd.m_hWnd, 1, 10, nullptr);
    std::latch started(1);
    busy = std::thread([&] {
      RecordingWnd other;  // owns a queue: time waits for this thread
      started.count_down();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      busy_done = true;
    });
    // Waiting here ensures the second queue exists before GetMessage considers moving time.
    started.wait();
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    timer_seen_at = ui::NowMs();
    timer_saw_busy_done = busy_done.load();
    KillTimer(wnd.m_hWnd, 1);
  }
  busy.join();
  EXPECT_TRUE(timer_saw_busy_done);
  EXPECT_EQ(timer_seen_at, 10u);
}

}  // namespace
