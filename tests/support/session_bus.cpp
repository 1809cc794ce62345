#include "tests/support/session_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "tests/support/spawned_child.h"
#include "tests/support/wait_until.h"

namespace gui_test {
namespace {

using std::chrono::milliseconds;

// True once no process of the group is left; reaps the group's leader, our child, on the way.
bool GroupGone(pid_t leader, bool* reaped) {
  if (!*reaped && waitpid(leader, nullptr, WNOHANG) == leader) *reaped = true;
  return kill(-leader, 0) == -1 && errno == ESRCH;
}

}  // namespace

std::unique_ptr<SessionBus> SessionBus::Start(const std::string& folder, std::string* why_not) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *why_not = "no pipe";
    return nullptr;
  }
  pid_t pid = Spawn(
      {"dbus-daemon", "--session", "--nofork", "--nopidfile",
       "--address=unix:path=" + folder + "/bus", "--print-address=" + std::to_string(pipe_fds[1])},
      pipe_fds[1], true);
  close(pipe_fds[1]);
  std::unique_ptr<SessionBus> bus(new SessionBus);
  if (pid > 0) {
    bus->daemon_ = pid;
    // The bus writes its address once it accepts connections.
    bus->address_ = ReadFirstLine(pipe_fds[0], milliseconds(10000));
  }
  close(pipe_fds[0]);
  if (bus->address_.empty()) {
    *why_not = "dbus-daemon did not start (is it installed?)";
    return nullptr;
  }
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    bus->had_address_ = true;
    bus->saved_address_ = old;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", bus->address_.c_str(), 1);
  return bus;
}

SessionBus::~SessionBus() {
  if (!address_.empty()) {
    if (had_address_)
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_address_.c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  if (daemon_ <= 0) return;
  bool reaped = false;
  kill(-daemon_, SIGTERM);
  if (!WaitUntil([&] { return GroupGone(daemon_, &reaped); }, milliseconds(5000))) {
    kill(-daemon_, SIGKILL);
    WaitUntil([&] { return GroupGone(daemon_, &reaped); }, milliseconds(5000));
  }
  if (!reaped) waitpid(daemon_, nullptr, 0);
}

}  // namespace gui_test
