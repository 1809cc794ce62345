#include "tests/support/process_status.h"

#include <fstream>
#include <string>

ProcessStatus ReadProcessStatus(pid_t pid) {
  ProcessStatus status;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string field; in >> field;) {
    if (field == "Threads:") in >> status.threads;
    if (field == "VmRSS:") in >> status.resident_kib;
  }
  return status;
}
