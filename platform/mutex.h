// A mutex and its scoped lock that clang's thread-safety analysis understands. A field marked
// GUARDED_BY(m) is read or written only while m is held, and a function marked REQUIRES(m) is
// called only while it is held; a build with -Wthread-safety (PELLORIN_THREAD_SAFETY) turns
// every breach into an error. Other compilers see plain std::mutex and std::unique_lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define PELLORIN_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define PELLORIN_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) PELLORIN_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY PELLORIN_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) PELLORIN_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) PELLORIN_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) PELLORIN_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) PELLORIN_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) PELLORIN_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) PELLORIN_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds the mutex from construction to destruction, except while it waits on a condition
// variable or between Unlock and Lock.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() RELEASE() { lock_.unlock(); }
  void Lock() ACQUIRE() { lock_.lock(); }

  // Releases the mutex while it waits for a notification (or a spurious wake), and holds it
  // again when it returns. The caller checks its condition in a loop around it.
  void Wait(std::condition_variable& cv) { cv.wait(lock_); }
  // As Wait, at most until deadline; false when the deadline has passed.
  bool WaitUntil(std::condition_variable& cv, std::chrono::steady_clock::time_point deadline) {
    return cv.wait_until(lock_, deadline) == std::cv_status::no_timeout;
  }

 private:
  std::unique_lock<std::mutex> lock_;
};
