// The program where its window module is missing or broken, as on a server with the station
// package alone: started with a display, it says in one line why there is no window and runs
// headless. Each case runs a copy of the program in a folder of its own; the display named is
// never opened.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/subprocess.h"

namespace {

namespace fs = std::filesystem;

// A folder with a copy of the program, removed with the object.
class ProgramCopy {
 public:
  ProgramCopy() {
    char pattern[] = "/tmp/pellorin-module-XXXXXX";
    folder_ = mkdtemp(pattern);
    fs::copy_file(PELLORIN_BINARY, Program());
  }
  ~ProgramCopy() { fs::remove_all(folder_); }
  std::string Program() const { return folder_ / "pellorin"; }
  std::string Module() const { return folder_ / PELLORIN_DISPLAY_MODULE; }

 private:
  fs::path folder_;
};

std::string SharedObjectOf(void* symbol) {
  Dl_info info{};
  dladdr(symbol, &info);
  return info.dli_fname ? info.dli_fname : "";
}

TEST(ProgramWindowModule, WithoutAWorkingModuleTheProgramSaysWhyInOneLineAndRunsHeadless) {
  struct Case {
    const char* name;
    void (*place)(const ProgramCopy& copy);  // what stands where the module would be
    std::string why;                         // the reason the line gives
  };
  const Case cases[] = {
      {"no module", [](const ProgramCopy&) {},
       std::string(PELLORIN_DISPLAY_MODULE) + " is not installed"},
      {"not a shared object",
       [](const ProgramCopy& copy) { std::ofstream(copy.Module()) << std::string(4096, 'x'); },
       "invalid ELF header"},
      {"a shared object without the entry point",
       [](const ProgramCopy& copy) {
         fs::copy_file(SharedObjectOf(reinterpret_cast<void*>(&std::printf)), copy.Module());
       },
       "has no ui_create_display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramCopy copy;
    c.place(copy);
    Subprocess program({"env", "-u", "WAYLAND_DISPLAY", "-u", "UI_HEADLESS", "-u", "UI_SNAPSHOT",
                        "DISPLAY=:9999", "NB_SERVICE=sim:2", "NB_COMPUTERNAME=station9",
                        copy.Program()});
    auto first = program.ReadLine(Subprocess::Stream::kErr, 10000);
    ASSERT_TRUE(first) << "the program said nothing";
    EXPECT_EQ(first->rfind("pellorin: no window: ", 0), 0u) << *first;
    EXPECT_NE(first->find(c.why), std::string::npos) << *first;
    EXPECT_NE(first->find("running headless"), std::string::npos) << *first;
    // Then headless: the log of the three stations and the demo's three other hosts, and
    // nothing else.
    int stations = 0, hosts = 0;
    for (int i = 0; i < 6; ++i) {
      auto line = program.ReadLine(Subprocess::Stream::kErr, 10000);
      ASSERT_TRUE(line) << "the log stopped after " << i << " lines";
      stations += line->rfind("station first heard: ", 0) == 0;
      hosts += line->rfind("host first heard: ", 0) == 0;
    }
    EXPECT_EQ(stations, 3);
    EXPECT_EQ(hosts, 3);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.CloseAndWait(10000), 0);
    EXPECT_EQ(program.Rest(Subprocess::Stream::kErr), "");
  }
}

}  // namespace
