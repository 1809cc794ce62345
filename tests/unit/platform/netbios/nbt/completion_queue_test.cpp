#include "platform/netbios/nbt/completion_queue.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace nbt {
namespace {

bool WakeFdReadable(const CompletionQueue& queue) {
  pollfd wake{queue.WakeFd(), POLLIN, 0};
  return poll(&wake, 1, 0) == 1;
}

// The post routines' record of what they were called for, and on which thread.
struct Post {
  const NCB* ncb;
  std::thread::id thread;
};
std::mutex g_postsMutex;
std::vector<Post> g_posts;

void RecordPost(NCB* ncb) {
  std::lock_guard lock(g_postsMutex);
  g_posts.push_back({ncb, std::this_thread::get_id()});
}

NCB AsyncCommand(void (*post)(NCB*)) {
  NCB ncb{};
  ncb.ncb_command = NCBDGRECV | ASYNCH;
  ncb.ncb_post = post;
  return ncb;
}

// The service thread's loop as the service runs it: wait for the wake fd, quiet it, deliver.
class ServiceThread {
 public:
  explicit ServiceThread(CompletionQueue& queue)
      : queue_(queue), thread_([this] {
          while (!stopping_.load()) {
            pollfd wake{queue_.WakeFd(), POLLIN, 0};
            poll(&wake, 1, -1);
            queue_.ClearWake();
            queue_.RunPending();
          }
        }) {}
  ~ServiceThread() {
    stopping_.store(true);
    queue_.Wake();
    thread_.join();
  }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  CompletionQueue& queue_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

TEST(CompletionQueue, CompletionsQueuedAtOnceRunOnTheServiceThreadInTheOrderQueued) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 300;
  g_posts.clear();
  CompletionQueue queue;
  std::vector<std::vector<NCB>> commands(kThreads, std::vector<NCB>(kPerThread));
  for (auto& own : commands)
    for (NCB& ncb : own) ncb = AsyncCommand(RecordPost);
  {
    ServiceThread service(queue);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        std::uint64_t last = 0;
        const UCHAR code = t % 2 ? NRC_GOODRET : NRC_CMDCAN;
        for (NCB& ncb : commands[t]) last = queue.Push(&ncb, code);
        // Once its last is delivered, every one this thread queued is complete.
        queue.WaitUntilDelivered(last);
        for (const NCB& ncb : commands[t]) {
          EXPECT_EQ(ncb.ncb_retcode, code);
          EXPECT_EQ(ncb.ncb_cmd_cplt, code);
        }
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(queue.LastQueued(), std::uint64_t{kThreads * kPerThread});

    std::lock_guard lock(g_postsMutex);
    ASSERT_EQ(g_posts.size(), std::size_t{kThreads * kPerThread});
    std::map<const NCB*, int> times;
    std::vector<std::size_t> next(kThreads, 0);
    for (const Post& post : g_posts) {
      EXPECT_EQ(post.thread, service.id());
      ++times[post.ncb];
      for (int t = 0; t < kThreads; ++t) {
        if (post.ncb >= commands[t].data() && post.ncb < commands[t].data() + kPerThread) {
          EXPECT_EQ(post.ncb, &commands[t][next[t]++]) << "thread " << t << " out of order";
        }
      }
    }
    EXPECT_EQ(times.size(), std::size_t{kThreads * kPerThread}) << "each delivered once";
  }
}

// A cancel waits for its completion: WaitUntilDelivered returns only once the post routine has
// returned, and waiting for a later completion waits for the ones before it too.
TEST(CompletionQueue, WaitUntilDeliveredReturnsOnlyOnceThePostRoutineHasReturned) {
  // What the post routine, a plain function, shares with the test.
  static std::shared_future<void> waiter_returned;
  static std::atomic<bool> post_returned;
  std::promise<void> tell_waiter_returned;
  waiter_returned = tell_waiter_returned.get_future().share();
  post_returned.store(false);
  CompletionQueue queue;
  // The post routine gives a waiter that returns too early the time to show it.
  NCB slow = AsyncCommand([](NCB*) {
    waiter_returned.wait_for(std::chrono::milliseconds(100));
    post_returned.store(true);
  });
  NCB after = AsyncCommand(nullptr);
  ServiceThread service(queue);
  const std::uint64_t slow_sequence = queue.Push(&slow, NRC_GOODRET);
  const std::uint64_t after_sequence = queue.Push(&after, NRC_CMDCAN);
  std::thread waiter([&] {
    queue.WaitUntilDelivered(slow_sequence);
    EXPECT_TRUE(post_returned.load()) << "returned while the post routine ran";
    tell_waiter_returned.set_value();
  });
  queue.WaitUntilDelivered(after_sequence);
  EXPECT_TRUE(post_returned.load());
  EXPECT_EQ(after.ncb_retcode, NRC_CMDCAN);
  waiter.join();
  queue.WaitUntilDelivered(0);  // nothing to wait for
}

// A post routine may queue another completion (a command it submits that ends at once): the
// queue is not held while it runs, and the same delivery round delivers the new one.
TEST(CompletionQueue, APostRoutineMayQueueAnotherCompletion) {
  static CompletionQueue* queue_of_post;
  static NCB follow_up;
  g_posts.clear();
  CompletionQueue queue;
  queue_of_post = &queue;
  follow_up = AsyncCommand(RecordPost);
  NCB first = AsyncCommand([](NCB* ncb) {
    RecordPost(ncb);
    queue_of_post->Push(&follow_up, NRC_GOODRET);
  });
  queue.Push(&first, NRC_GOODRET);
  queue.ClearWake();
  queue.RunPending();
  ASSERT_EQ(g_posts.size(), 2u);
  EXPECT_EQ(g_posts[0].ncb, &first);
  EXPECT_EQ(g_posts[1].ncb, &follow_up);
  queue.WaitUntilDelivered(queue.LastQueued());
}

// The wake fd tells the service thread there is work: readable once something is queued or a
// wake asked for, quiet after ClearWake until the next.
TEST(CompletionQueue, TheWakeFdIsReadableOnlyWhileThereIsWork) {
  CompletionQueue queue;
  ASSERT_GE(queue.WakeFd(), 0);
  EXPECT_FALSE(WakeFdReadable(queue));
  NCB ncb = AsyncCommand(nullptr);
  queue.Push(&ncb, NRC_GOODRET);
  queue.Push(&ncb, NRC_GOODRET);
  EXPECT_TRUE(WakeFdReadable(queue));
  queue.ClearWake();
  EXPECT_FALSE(WakeFdReadable(queue)) << "two pushes, one clear";
  queue.RunPending();
  queue.Wake();
  EXPECT_TRUE(WakeFdReadable(queue));
  queue.ClearWake();
  queue.RunPending();  // nothing queued: nothing delivered
  EXPECT_EQ(queue.LastQueued(), 2u);
  EXPECT_FALSE(WakeFdReadable(queue));
}

}  // namespace
}  // namespace nbt
