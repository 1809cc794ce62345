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
  // Every station first heard (40 and this one): the list is whole.
  for (int i = 0; i < 41; ++i)
    ASSERT_TRUE(program.ReadLine(Subprocess::Stream::kErr, 10000)) << "after " << i << " lines";
  long resident = ResidentKilobytes(program.Pid());
  EXPECT_GT(resident, 0);
  EXPECT_LE(resident, 10 * 1024) << "kB resident";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.CloseAndWait(10000), 0);
}

}  // namespace
