#include "tests/support/squatting_listener.h"

#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "tests/support/ready_child.h"

namespace {

const char kFakeList[] = "1 8\nPellorin\n";

// Reads the request up to its end (a line feed, or the client's end of writing).
void TakeRequest(int client) {
  char c;
  pollfd p{client, POLLIN, 0};
  while (poll(&p, 1, 1000) == 1 && read(client, &c, 1) == 1 && c != '\n') {
  }
}

[[noreturn]] void Squat(const std::string& name, SquattingListener::Behaviour behaviour, uid_t uid,
                        int ready_fd) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (unshare(CLONE_NEWNET) != 0 || setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
      setresuid(uid, uid, uid) != 0)
    _exit(2);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 64) != 0) _exit(3);
  char byte = 1;
  if (write(ready_fd, &byte, 1) != 1) _exit(4);
  std::vector<int> held;  // connections never answered stay open
  for (;;) {
    int client = accept(fd, nullptr, nullptr);
    if (client < 0) continue;
    TakeRequest(client);
    switch (behaviour) {
      case SquattingListener::Behaviour::kFakeList:
        if (write(client, kFakeList, sizeof kFakeList - 1) < 0) break;
        close(client);
        break;
      case SquattingListener::Behaviour::kSilent:
        held.push_back(client);
        break;
      case SquattingListener::Behaviour::kTrickle:
        for (const char* c = kFakeList; *c && send(client, c, 1, MSG_NOSIGNAL) == 1; ++c) sleep(1);
        close(client);
        break;
    }
  }
}

}  // namespace

SquattingListener::SquattingListener(const std::string& name, Behaviour behaviour, uid_t uid)
    : pid_(ForkReadyChild([&](int ready_fd) { Squat(name, behaviour, uid, ready_fd); })) {}

SquattingListener::~SquattingListener() { KillChild(pid_); }
