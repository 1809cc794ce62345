// The headless program as a server runs it: at 40 stations it stays within 10 MB resident, which
// it can only while it maps none of the desktop's libraries.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "tests/support/subprocess.h"

namespace {

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string field;
  long kilobytes = -1;
  while (status >> field)
    if (field == "VmRSS:") status >> kilobytes;
  return kilobytes;
}

TEST(ProgramMemory, HeadlessStationAtFortyStationsStaysWithinTenMegabytes) {
  Subprocess program({"env", "-u", "WAYLAND_DISPLAY", "-u", "DISPLAY", "-u", "UI_SNAPSHOT",
                      "UI_HEADLESS=1", "NB_SERVICE=sim:40", PELLORIN_BINARY});
  // Every station first heard (40 and this one): the list is whole. The census of the demo's
  // other hosts logs beside it.
  for (int stations = 0; stations < 41;) {
    const auto line = program.ReadLine(Subprocess::Stream::kErr, 10000);
    ASSERT_TRUE(line) << "after " << stations << " stations";
    stations += line->rfind("station first heard: ", 0) == 0;
  }
  long resident = ResidentKilobytes(program.Pid());
  EXPECT_GT(resident, 0);
  EXPECT_LE(resident, 10 * 1024) << "kB resident";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.CloseAndWait(10000), 0);
}

}  // namespace
