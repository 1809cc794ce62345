// The headless program end to end: what it shows and prints without an adapter and on the
// demonstration LAN, how it ends, how a second copy defers to the first, that copies started
// together leave one, and that another user's squatting cannot keep it from starting. Every
// copy runs in a fresh network namespace (unshare -n), or in one the test made, so nothing
// reaches this machine's network.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/ui/user_session.h"
#include "tests/support/squatting_listener.h"
#include "tests/support/subprocess.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitFor(const std::function<bool()>& condition, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Holds the commands started through Wrapper() back until Open() releases them all in one
// moment: each waits on a FIFO, and closing it wakes every reader at once. (A gate that polls
// lets them through milliseconds apart, time enough for the first copy's window to appear.)
class FifoGate {
 public:
  explicit FifoGate(std::string path) : path_(std::move(path)) { mkfifo(path_.c_str(), 0600); }
  ~FifoGate() { unlink(path_.c_str()); }
  std::vector<std::string> Wrapper() const {
    return {"sh", "-c", "read _ < \"$0\"; exec \"$@\"", path_};
  }
  // Call once every command waits; true when at least one did.
  bool Open() const {
    int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    close(fd);
    return true;
  }

 private:
  std::string path_;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give each copy a network namespace";
    dir_ = std::filesystem::temp_directory_path() /
           ("pellorin-program-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The program headless in a new network namespace, with extra environment settings.
  std::unique_ptr<Subprocess> Start(const std::vector<std::string>& env,
                                    const std::vector<std::string>& ns_prefix = {"unshare", "-n"}) {
    std::vector<std::string> argv = ns_prefix;
    argv.insert(argv.end(),
                {"env", "-u", "NB_SERVICE", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                 "STATE_DIRECTORY", "XDG_STATE_HOME=" + dir_ + "/state", "UI_HEADLESS=1"});
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(PELLORIN_BINARY);
    return std::make_unique<Subprocess>(argv);
  }

  std::string Snapshot() const { return ReadFile(dir_ + "/snapshot"); }
  std::string SnapshotSetting() const { return "UI_SNAPSHOT=" + dir_ + "/snapshot"; }

  std::string dir_;
};

// A namespace of its own has loopback only: no LAN. Headless, no one would read an empty list:
// the program says why, and ends with the status of its cause so that a service manager
// restarts it and a monitoring server sees it gone.
TEST_F(ProgramTest, WithoutAnAdapterItSaysWhyAndEndsWithItsStatus) {
  const auto start = Clock::now();
  auto program = Start({SnapshotSetting()});
  ASSERT_TRUE(program->Started());
  EXPECT_EQ(program->ReadLine(Subprocess::Stream::kErr, 5000),
            "No network interface is up with an IPv4 address and a broadcast address, so there "
            "is no LAN to monitor.");
  EXPECT_EQ(program->ReadLine(Subprocess::Stream::kErr, 1000),
            "Connect this machine to the LAN, then start this program again.");
  EXPECT_EQ(program->ReadLine(Subprocess::Stream::kErr, 1000),
            "No Holmsgard Redirector name is found in this machine.");
  EXPECT_EQ(program->ReadLine(Subprocess::Stream::kErr, 1000),
            "  Please make sure Holmsgard is running.");
  EXPECT_EQ(program->CloseAndWait(5000), 3);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(program->Rest(Subprocess::Stream::kErr), "");
}

TEST_F(ProgramTest, OnTheDemonstrationLanItListsItselfAndThreeStationsWithinThreeSeconds) {
  auto start = Clock::now();
  auto program = Start({"NB_SERVICE=sim:3", SnapshotSetting()});
  ASSERT_TRUE(program->Started());
  bool listed = WaitFor(
      [&] {
        std::string s = Snapshot();
        return Count(s, "\nrow\t") == 4 && Count(s, "\tLocal\t") == 1 &&
               Count(s, "\tActive\t") == 3;
      },
      3000);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  ASSERT_TRUE(listed) << Snapshot();
  std::string s = Snapshot();
  EXPECT_NE(s.find("columns\t#A\tName\tNode Address\tMinutes Running\tStatus\tError\n"),
            std::string::npos);
  EXPECT_NE(s.find("\t02004C4F4341\t0\tLocal\t"), std::string::npos) << s;
  std::cout << "four rows after " << took.count() << " ms\n";
  program->Signal(SIGTERM);
  EXPECT_EQ(program->CloseAndWait(5000), 0);
}

TEST_F(ProgramTest, ASecondCopyExitsAtOnceWithoutShowingAnything) {
  auto first = Start({"NB_SERVICE=sim:0", SnapshotSetting()});
  ASSERT_TRUE(
      WaitFor([&] { return Snapshot().find("window\tPellorin\t") != std::string::npos; }, 5000));
  // The second copy joins the first one's network namespace, where its window can be found.
  auto start = Clock::now();
  auto second = Start({"NB_SERVICE=sim:0", "UI_SNAPSHOT=" + dir_ + "/second"},
                      {"nsenter", "-t", std::to_string(first->Pid()), "-n"});
  int status = second->CloseAndWait(5000);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_EQ(status, 0);
  // At once: a plain build takes about 0.1 s, one under ThreadSanitizer about 1 s.
  EXPECT_LT(took.count(), 3000);
  EXPECT_EQ(second->Rest(Subprocess::Stream::kErr), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/second")) << "the second copy showed a window";
  first->Signal(SIGTERM);
  EXPECT_EQ(first->CloseAndWait(5000), 0);
}

TEST_F(ProgramTest, ASecondCopyLeavesTheRunningCopysSnapshotAlone) {
  auto first = Start({"NB_SERVICE=sim:0", SnapshotSetting()});
  // Its own row, complete: the snapshot then holds still while nothing changes.
  ASSERT_TRUE(WaitFor([&] { return Snapshot().find("\tLocal\t") != std::string::npos; }, 5000));
  const std::string shown = Snapshot();
  auto second = Start({"NB_SERVICE=sim:0", SnapshotSetting()},
                      {"nsenter", "-t", std::to_string(first->Pid()), "-n"});
  EXPECT_EQ(second->CloseAndWait(5000), 0);
  EXPECT_EQ(Snapshot(), shown);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"snapshot"});
  first->Signal(SIGTERM);
  EXPECT_EQ(first->CloseAndWait(5000), 0);
}

TEST_F(ProgramTest, OfCopiesStartedInTheSameInstantOneRuns) {
  // A stuck process of the user in the copies' namespace: every walk waits for it a while, so
  // copies that start together are all past their walks before any window exists, and only
  // the claim keeps them apart.
  SquattingListener stuck("uiwin." + std::to_string(getuid()) + "." + ui::SessionName() + ".1",
                          SquattingListener::Behaviour::kSilent, getuid());
  ASSERT_TRUE(stuck.Started());
  const std::string stuck_pid = std::to_string(stuck.Pid());
  FifoGate gate(dir_ + "/gate");
  std::vector<std::string> prefix = {"nsenter", "-t", stuck_pid, "-n"};
  for (const std::string& word : gate.Wrapper()) prefix.push_back(word);

  constexpr int kCopies = 4;
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<Subprocess>> copies;
    for (int i = 0; i < kCopies; ++i) copies.push_back(Start({"NB_SERVICE=sim:0"}, prefix));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // all wait at the gate
    ASSERT_TRUE(gate.Open());
    auto running = [&] {
      int n = 0;
      for (auto& copy : copies) n += copy->CloseAndWait(0) == -1;
      return n;
    };
    // The others end after their walks, as a second copy does; the one that runs stays.
    EXPECT_TRUE(WaitFor([&] { return running() == 1; }, 5000)) << running() << " copies run";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(running(), 1);
    for (auto& copy : copies) {
      copy->Signal(SIGTERM);
      EXPECT_EQ(copy->CloseAndWait(5000), 0);
    }
  }
}

TEST_F(ProgramTest, ListenersOfAnotherUserOnItsNamesNeitherStopNorStallTheStart) {
  using Behaviour = SquattingListener::Behaviour;
  const std::string uid = std::to_string(getuid());
  // The copy runs in this test's session (XDG_RUNTIME_DIR), as its names say.
  const std::string session = ui::SessionName();
  const std::string claim = "uiclaim." + uid + ".Pellorin.headless." + session;
  const struct {
    std::string name;
    Behaviour behaviour;
    std::string says;  // among its lines on standard error
  } cases[] = {
      {"uiwin." + uid + "." + session + ".1", Behaviour::kFakeList, ""},
      {"uiwin." + uid + "." + session + ".1", Behaviour::kSilent, ""},
      {"uiwin." + uid + "." + session + ".1", Behaviour::kTrickle, ""},
      {claim, Behaviour::kSilent,
       "pellorin: the name " + claim + " is held by a process of another user; starting anyway\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ", behaviour " + std::to_string(static_cast<int>(c.behaviour)));
    SquattingListener squatter(c.name, c.behaviour);
    ASSERT_TRUE(squatter.Started());
    std::filesystem::remove(dir_ + "/snapshot");
    auto start = Clock::now();
    auto program = Start({"NB_SERVICE=sim:0", SnapshotSetting()},
                         {"nsenter", "-t", std::to_string(squatter.Pid()), "-n"});
    EXPECT_TRUE(WaitFor(
        [&] { return Snapshot().find("window\tPellorin\tshown\n") != std::string::npos; }, 3000))
        << "the monitor did not start: " << Snapshot();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::cout << "shown after " << took.count() << " ms\n";
    program->Signal(SIGTERM);
    EXPECT_EQ(program->CloseAndWait(5000), 0);
    EXPECT_NE(program->Rest(Subprocess::Stream::kErr).find(c.says), std::string::npos) << c.says;
  }
}

TEST_F(ProgramTest, AnUnwritableSnapshotIsOneLineAndTheProgramGoesOn) {
  auto program = Start({"NB_SERVICE=sim:1", "UI_SNAPSHOT=/nonexistent-dir/snapshot"});
  auto line = program->ReadLine(Subprocess::Stream::kErr, 5000);
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find("/nonexistent-dir/snapshot"), std::string::npos) << *line;
  // Once only: other lines (the station log) may follow, but no second word of the snapshot.
  while (auto more = program->ReadLine(Subprocess::Stream::kErr, 2000))
    EXPECT_EQ(more->find("/nonexistent-dir/snapshot"), std::string::npos) << *more;
  program->Signal(SIGTERM);
  EXPECT_EQ(program->CloseAndWait(5000), 0);
}

TEST_F(ProgramTest, AnUnknownServiceSettingIsRefusedWithAReason) {
  const std::pair<const char*, const char*> settings[] = {
      {"NB_SERVICE", "sim:1001"},
      {"NB_SERVICE", "sim:"},
      {"NB_SERVICE", "sim:x"},
      {"NB_SERVICE", "nbt"},
      {"NB_SERVICE", "sim:-1"},
      {"PELLORIN_ADDRESS_WAIT", "60s"},
      {"PELLORIN_ADDRESS_WAIT", "-1"},
      {"PELLORIN_ADDRESS_WAIT", "3601"},
      {"PELLORIN_ADDRESS_WAIT", "1e9999"},
  };
  for (const auto& [name, value] : settings) {
    auto program = Start({std::string(name) + "=" + value});
    EXPECT_EQ(program->CloseAndWait(5000), 2) << name << "=" << value;
    EXPECT_NE(program->Rest(Subprocess::Stream::kErr).find(std::string(name) + "=" + value),
              std::string::npos)
        << name << "=" << value;
  }
}

}  // namespace
