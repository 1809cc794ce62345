// Child processes the display tests start: servers that announce themselves with a line on a
// pipe (Xvfb its display number, dbus-daemon its address).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace gui_test {

// Starts `args` with standard output and error discarded; the child gets SIGTERM when the test
// dies without cleaning up. `keep_fd` stays open in the child; with `own_group` the child leads
// a process group of its own, which whatever it starts joins.
pid_t Spawn(std::vector<std::string> args, int keep_fd = -1, bool own_group = false);

// The first line written on `fd`, without its newline; empty when none comes within `timeout`.
std::string ReadFirstLine(int fd, std::chrono::milliseconds timeout);

}  // namespace gui_test
