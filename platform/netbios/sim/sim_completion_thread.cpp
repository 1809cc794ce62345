#include "platform/netbios/sim/sim_completion_thread.h"

#include <utility>

namespace sim {

CompletionThread::CompletionThread() : thread_([this] { Run(); }) {}

CompletionThread::~CompletionThread() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  queued_cv_.notify_one();
  thread_.join();
}

void CompletionThread::Queue(std::function<void()> completion) {
  {
    MutexLock lock(mutex_);
    queue_.push_back(std::move(completion));
    ++queued_count_;
  }
  queued_cv_.notify_one();
}

void CompletionThread::WaitIdle() {
  MutexLock lock(mutex_);
  while (!stopping_ && finished_count_ != queued_count_) lock.Wait(idle_cv_);
}

void CompletionThread::Run() {
  MutexLock lock(mutex_);
  for (;;) {
    while (!stopping_ && queue_.empty()) lock.Wait(queued_cv_);
    if (stopping_) break;
    std::function<void()> completion = std::move(queue_.front());
    queue_.pop_front();
    lock.Unlock();
    completion();
    lock.Lock();
    ++finished_count_;
    if (finished_count_ == queued_count_) idle_cv_.notify_all();
  }
  idle_cv_.notify_all();
}

}  // namespace sim
