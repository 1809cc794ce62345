// The headless program as a server runs it: at 40 stations it stays within 10 MB resident, which
// it can only while it maps none of the desktop's libraries.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/process_status.h"
#include "tests/support/subprocess.h"

namespace {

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
  const long resident = ReadProcessStatus(program.Pid()).resident_kib;
  EXPECT_GT(resident, 0);
  EXPECT_LE(resident, 10 * 1024) << "kB resident";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.CloseAndWait(10000), 0);
}

}  // namespace
