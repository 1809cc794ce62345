// Finding a running copy without a display: another process's top-level windows, hidden ones
// too, are listed by title through its socket, and activation shows and raises the window;
// listeners of another user on the same names are neither believed nor waited for.
#include "platform/ui/instance_lookup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/user_session.h"
#include "platform/ui/window.h"
#include "tests/support/squatting_listener.h"
#include "tests/support/window_owner_process.h"

namespace {

// The titles of every top-level window the walk finds, topmost first.
std::vector<std::string> WalkTitles() {
  std::vector<std::string> titles;
  for (HWND w = GetTopWindow(GetDesktopWindow()); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char buffer[255];
    std::memset(buffer, 0, sizeof buffer);
    GetWindowText(w, buffer, 255);
    titles.emplace_back(buffer);
  }
  return titles;
}

// Moves the calling thread into another process's network namespace until destroyed.
class InNetworkNamespaceOf {
 public:
  explicit InNetworkNamespaceOf(pid_t pid) {
    int target = open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    joined_ = target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) close(target);
  }
  ~InNetworkNamespaceOf() {
    if (joined_) setns(home_, CLONE_NEWNET);
    close(home_);
  }
  bool Joined() const { return joined_; }

 private:
  int home_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  bool joined_ = false;
};

HWND MakeTopLevel(const std::string& title) {
  ui::WindowState state;
  state.kind = ui::WindowKind::kDialog;
  state.text = title;
  return ui::CreateWindowState(std::move(state));
}

TEST(InstanceLookup, FindsAnotherProcesssHiddenWindowByExactTitleAndActivatesIt) {
  const std::string title = "Lookup" + std::to_string(getpid());
  WindowOwnerProcess owner({title + "2", "x" + title.substr(1), title}, title);
  ASSERT_TRUE(owner.Started());

  std::vector<std::string> seen;
  HWND found = nullptr;
  for (HWND w = GetTopWindow(GetDesktopWindow()); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char buffer[255];
    std::memset(buffer, 0, sizeof buffer);
    GetWindowText(w, buffer, 255);
    seen.emplace_back(buffer);
    if (!found && title == buffer) found = w;
  }
  ASSERT_NE(found, nullptr);
  // Topmost first: the child made its matching window last.
  auto ours = std::find(seen.begin(), seen.end(), title);
  ASSERT_NE(ours, seen.end());
  ASSERT_LE(ours + 2, seen.end() - 1);
  EXPECT_EQ(*(ours + 1), "x" + title.substr(1));
  EXPECT_EQ(*(ours + 2), title + "2");

  SetForegroundWindow(found);
  ShowWindow(found, SW_SHOWNORMAL);
  EXPECT_TRUE(owner.WatchedWindowWasShown()) << "the window was not shown";
}

TEST(InstanceLookup, ListenersOfAnotherUserAreNeitherBelievedNorWaitedFor) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  using Behaviour = SquattingListener::Behaviour;
  const struct {
    Behaviour behaviour;
    const char* what;
  } cases[] = {
      {Behaviour::kFakeList, "answers a list with a window titled Pellorin"},
      {Behaviour::kSilent, "never answers"},
      {Behaviour::kTrickle, "answers one byte a second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // On the name of a process of this user: pid 1 has no listener of its own.
    SquattingListener squatter("uiwin." + std::to_string(getuid()) + "." + ui::SessionName() + ".1",
                               c.behaviour);
    ASSERT_TRUE(squatter.Started());
    InNetworkNamespaceOf there(squatter.Pid());
    ASSERT_TRUE(there.Joined());
    const std::string title = "Genuine" + std::to_string(getpid());
    WindowOwnerProcess owner({title}, title);
    ASSERT_TRUE(owner.Started());

    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> titles = WalkTitles();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(titles, std::vector<std::string>{title});
    EXPECT_LT(took, std::chrono::milliseconds(1500));
  }
}

TEST(InstanceLookup, GetWindowTextCutsLongTitles) {
  HWND w = MakeTopLevel(std::string(300, 'P'));
  char buffer[255];
  EXPECT_EQ(GetWindowText(w, buffer, 255), 254);
  EXPECT_EQ(std::strlen(buffer), 254u);
  DestroyWindow(w);
}

}  // namespace
