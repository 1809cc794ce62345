#include "tests/support/ready_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

pid_t ForkReadyChild(const std::function<void(int ready_fd)>& body) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    body(fds[1]);
  }
  close(fds[1]);
  char byte = 0;
  if (pid > 0 && read(fds[0], &byte, 1) != 1) {
    KillChild(pid);
    pid = -1;
  }
  close(fds[0]);
  return pid;
}

void KillChild(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}
