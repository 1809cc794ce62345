// A process that squats on an abstract Unix name in a network namespace of its own, as any
// process on the machine can, running as a given user: as another user, the hostile side of a
// test of the instance lookup and the instance claim; as the user itself, a stuck process that
// every lookup has to wait for. Needs root.
#pragma once

#include <sys/types.h>

#include <string>

class SquattingListener {
 public:
  static constexpr uid_t kOtherUser = 65534;

  enum class Behaviour {
    kFakeList,  // answers at once with a window list holding "Pellorin"
    kSilent,    // takes every connection and its request, and never answers
    kTrickle,   // answers the fake list one byte a second
  };

  // Forks the listener and returns once it listens on `name` as user and group `uid`.
  SquattingListener(const std::string& name, Behaviour behaviour, uid_t uid = kOtherUser);
  ~SquattingListener();
  SquattingListener(const SquattingListener&) = delete;
  SquattingListener& operator=(const SquattingListener&) = delete;

  bool Started() const { return pid_ > 0; }
  // The listener's network namespace, to run things in (nsenter -t Pid() -n).
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};
