#include "tests/support/window_owner_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/instance_lookup.h"
#include "platform/ui/window.h"
#include "tests/support/ready_child.h"
namespace {

[[noreturn]] void OwnWindows(const std::vector<std::string>& titles, const std::string& watched,
                             int ready_fd) {
  HWND target = nullptr;
  for (const std::string& title : titles) {
    ui::WindowState state;
    state.kind = ui::WindowKind::kDialog;
    state.text = title;
    HWND hwnd = ui::CreateWindowState(std::move(state));
    if (title == watched) target = hwnd;
  }
  ui::StartInstanceListener();
  char byte = 1;
  if (write(ready_fd, &byte, 1) != 1) _exit(2);
  for (int i = 0; i < 500; ++i) {
    if (IsWindowVisible(target)) _exit(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  _exit(1);
}

}  // namespace

WindowOwnerProcess::WindowOwnerProcess(const std::vector<std::string>& titles,
                                       const std::string& watched)
    : pid_(ForkReadyChild([&](int ready_fd) { OwnWindows(titles, watched, ready_fd); })) {}

WindowOwnerProcess::~WindowOwnerProcess() { KillChild(pid_); }

bool WindowOwnerProcess::WatchedWindowWasShown() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t reaped = waitpid(pid_, &status, 0);
  pid_ = -1;
  return reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
