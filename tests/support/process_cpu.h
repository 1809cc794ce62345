// The CPU time a process has taken, for measurements of the monitor's cost.
#pragma once

#include <sys/types.h>

// User plus system time of the whole process so far, in seconds (/proc/PID/stat); -1 when it
// cannot be read.
double CpuSeconds(pid_t pid);

// Time the process's threads now alive have run on a CPU, in seconds (/proc/PID/task/*/schedstat):
// finer than CpuSeconds, which counts in clock ticks.
double RunSeconds(pid_t pid);
