// A child process for tests that must be ready before the test goes on: a listener, a window
// owner. The child runs `body` with the write end of a pipe and writes one byte on it once
// ready; `body` never returns.
#pragma once

#include <sys/types.h>

#include <functional>

// The child's pid once its byte came, or -1 (it could not be made, or ended first).
pid_t ForkReadyChild(const std::function<void(int ready_fd)>& body);

// Ends the child with SIGKILL and reaps it; nothing for a pid of -1.
void KillChild(pid_t pid);
