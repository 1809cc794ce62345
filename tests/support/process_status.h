// A process's threads and resident memory as /proc/PID/status tells them, for tests that bound
// what a program spends under load.
#pragma once

#include <sys/types.h>

struct ProcessStatus {
  long threads = -1;       // Threads:
  long resident_kib = -1;  // VmRSS:
};

// -1 in the fields that cannot be read (the process has gone).
ProcessStatus ReadProcessStatus(pid_t pid);
