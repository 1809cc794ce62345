#include "platform/ui/instance_lookup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/display.h"
#include "platform/ui/user_session.h"
#include "platform/ui/user_socket.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

constexpr std::uintptr_t kForeignBase = 0xF000000000000000u;
constexpr std::uintptr_t kDesktop = kForeignBase - 1;
// One request and its answer; a walk over all listeners together. Listeners of the user answer
// in well under a millisecond, so these bound only what a stuck one can cost the start.
constexpr std::chrono::milliseconds kExchangeTime(500);
constexpr std::chrono::milliseconds kWalkTime(1000);
// "ACTIVATE <id> <activation token>\n" is the longest request.
constexpr std::size_t kLongestRequest = 1200;

struct ForeignEntry {
  bool from_display;
  pid_t pid;
  std::uint64_t id;
  std::string title;
};

struct Walk {
  Mutex mutex;
  std::vector<ForeignEntry> entries GUARDED_BY(mutex);
};

Walk& CurrentWalk() {
  static auto* walk = new Walk;
  return *walk;
}

std::string SocketPrefix() {
  return "uiwin." + std::to_string(getuid()) + "." + SessionName() + ".";
}

Deadline ExchangeDeadline(Deadline limit = Deadline::max()) {
  return std::min(limit, std::chrono::steady_clock::now() + kExchangeTime);
}

// One request to another process's listener; its answer, or nothing when that listener is
// not the user's own or does not answer in time.
std::string Ask(pid_t pid, const std::string& request, Deadline deadline) {
  int fd = ConnectToOwnListener(SocketPrefix() + std::to_string(pid));
  if (fd < 0) return {};
  std::string answer;
  if (SendAll(fd, request, deadline)) {
    shutdown(fd, SHUT_WR);
    answer = ReceiveAll(fd, 1 << 20, deadline);
  }
  close(fd);
  return answer;
}

// Processes in this network namespace whose listener names say they are this user's; whether
// they are is checked on each connection.
std::vector<pid_t> ListenerPids() {
  std::vector<pid_t> pids;
  std::ifstream table("/proc/net/unix");
  std::string prefix = "@" + SocketPrefix();
  std::string line;
  while (std::getline(table, line)) {
    auto at = line.rfind(' ');
    if (at == std::string::npos) continue;
    std::string path = line.substr(at + 1);
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    long pid = std::strtol(path.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && pid != getpid()) pids.push_back(static_cast<pid_t>(pid));
  }
  return pids;
}

// Answer format, one window per record: "<id> <title length>\n<title bytes>\n".
void ParseWindowList(pid_t pid, const std::string& answer, std::vector<ForeignEntry>* out) {
  std::size_t pos = 0;
  while (pos < answer.size()) {
    std::size_t eol = answer.find('\n', pos);
    if (eol == std::string::npos) return;
    unsigned long long id = 0;
    std::size_t length = 0;
    if (std::sscanf(answer.substr(pos, eol - pos).c_str(), "%llu %zu", &id, &length) != 2) return;
    pos = eol + 1;
    if (length > answer.size() - pos) return;
    out->push_back(ForeignEntry{false, pid, id, answer.substr(pos, length)});
    pos += length + 1;
  }
}

std::string DescribeWindows() {
  std::string out;
  for (HWND hwnd : TopLevelWindows()) {
    std::string title;
    {
      MutexLock lock(WindowMutex());
      if (WindowState* w = FindWindowState(hwnd)) title = w->text;
    }
    out += std::to_string(reinterpret_cast<std::uintptr_t>(hwnd)) + " " +
           std::to_string(title.size()) + "\n" + title + "\n";
  }
  return out;
}

void ActivateOwnWindow(std::uint64_t id, const std::string& token) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
  if (!IsWindow(hwnd) || GetParent(hwnd)) return;
  if (Display* display = ActiveDisplay(); display && !token.empty())
    display->SetActivationToken(token);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd);
}

void Serve(int client) {
  if (!PeerIsOwnUser(client)) return;
  Deadline deadline = ExchangeDeadline();
  std::string request = ReceiveAll(client, kLongestRequest, deadline);
  unsigned long long id = 0;
  char token[kLongestRequest] = "";
  if (request == "LIST\n") {
    SendAll(client, DescribeWindows(), deadline);
  } else if (std::sscanf(request.c_str(), "ACTIVATE %llu %1100s", &id, token) >= 1) {
    ActivateOwnWindow(id, token);
    SendAll(client, "OK\n", deadline);
  }
}

// One thread serves every listening socket of the process, one connection at a time.
struct Listener {
  Mutex mutex;
  std::vector<int> sockets GUARDED_BY(mutex);
  bool own_name_bound GUARDED_BY(mutex) = false;
  bool stopping GUARDED_BY(mutex) = false;
  // eventfd: the set of sockets changed, or the thread is to stop. Set before the thread starts
  // and closed after it ends, so the thread reads it without the lock.
  int wake = -1;
  // Started under the lock; joined without it by StopInstanceListener, as the thread takes it.
  std::thread thread;
};

Listener& TheListener() {
  static auto* listener = new Listener;
  return *listener;
}

void ListenerLoop(Listener* l) {
  for (;;) {
    std::vector<pollfd> fds{{l->wake, POLLIN, 0}};
    {
      MutexLock lock(l->mutex);
      if (l->stopping) return;
      for (int fd : l->sockets) fds.push_back({fd, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) {
      std::uint64_t count;
      if (read(l->wake, &count, sizeof count) < 0) continue;
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      int client = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0) continue;
      Serve(client);
      close(client);
    }
  }
}

void Wake(const Listener& l) {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(l.wake, &one, sizeof one);  // fails only on overflow
}

const ForeignEntry* EntryOf(HWND hwnd, std::size_t* index) REQUIRES(CurrentWalk().mutex) {
  auto value = reinterpret_cast<std::uintptr_t>(hwnd);
  if (value < kForeignBase) return nullptr;
  std::size_t i = value - kForeignBase;
  auto& entries = CurrentWalk().entries;
  if (i >= entries.size()) return nullptr;
  if (index) *index = i;
  return &entries[i];
}

HWND HandleOf(std::size_t index) { return reinterpret_cast<HWND>(kForeignBase + index); }

}  // namespace

HWND DesktopWindowHandle() { return reinterpret_cast<HWND>(kDesktop); }

HWND FirstForeignWindow() {
  std::vector<ForeignEntry> entries;
  std::vector<ForeignWindow> shown;
  Display* display = ActiveDisplay();
  if (display && display->ListTopLevelWindows(&shown))
    for (auto& w : shown) entries.push_back(ForeignEntry{true, 0, w.id, w.title});
  // Then those of the session's other copies of the layer, wherever they draw: a copy on X11
  // finds one on native Wayland, whose windows the X server does not know.
  Deadline walk = std::chrono::steady_clock::now() + kWalkTime;
  for (pid_t pid : ListenerPids()) {
    if (std::chrono::steady_clock::now() >= walk) break;
    ParseWindowList(pid, Ask(pid, "LIST\n", ExchangeDeadline(walk)), &entries);
  }
  MutexLock lock(CurrentWalk().mutex);
  CurrentWalk().entries = std::move(entries);
  return CurrentWalk().entries.empty() ? nullptr : HandleOf(0);
}

HWND NextForeignWindow(HWND hwnd) {
  MutexLock lock(CurrentWalk().mutex);
  std::size_t i = 0;
  if (!EntryOf(hwnd, &i) || i + 1 >= CurrentWalk().entries.size()) return nullptr;
  return HandleOf(i + 1);
}

bool IsForeignWindow(HWND hwnd) {
  return reinterpret_cast<std::uintptr_t>(hwnd) >= kForeignBase && hwnd != DesktopWindowHandle();
}

std::string ForeignWindowTitle(HWND hwnd) {
  MutexLock lock(CurrentWalk().mutex);
  const ForeignEntry* e = EntryOf(hwnd, nullptr);
  return e ? e->title : std::string();
}

void ActivateForeignWindow(HWND hwnd) {
  ForeignEntry entry;
  {
    MutexLock lock(CurrentWalk().mutex);
    const ForeignEntry* e = EntryOf(hwnd, nullptr);
    if (!e) return;
    entry = *e;
  }
  if (entry.from_display) {
    if (Display* display = ActiveDisplay()) display->ActivateTopLevelWindow(entry.id);
  } else {
    // The launcher's token lets the owner's compositor give it the focus; it is good once.
    std::string token = TakeActivationToken();
    Ask(entry.pid,
        "ACTIVATE " + std::to_string(entry.id) + (token.empty() ? "" : " " + token) + "\n",
        ExchangeDeadline());
  }
}

void StartInstanceListener() {
  {
    MutexLock lock(TheListener().mutex);
    if (TheListener().own_name_bound) return;
  }
  int fd = ListenOnAbstractName(SocketPrefix() + std::to_string(getpid()));
  if (fd < 0) return;
  ServeListeningSocket(fd);
  MutexLock lock(TheListener().mutex);
  TheListener().own_name_bound = true;
}

void ServeListeningSocket(int fd) {
  Listener& l = TheListener();
  MutexLock lock(l.mutex);
  if (l.thread.joinable()) {
    l.sockets.push_back(fd);
    Wake(l);
    return;
  }
  l.wake = eventfd(0, EFD_CLOEXEC);
  if (l.wake < 0) {
    close(fd);
    return;
  }
  l.sockets.push_back(fd);
  l.thread = std::thread(ListenerLoop, &l);
}

void StopInstanceListener() {
  Listener& l = TheListener();
  {
    MutexLock lock(l.mutex);
    if (!l.thread.joinable()) return;
    l.stopping = true;
    Wake(l);
  }
  l.thread.join();
  MutexLock lock(l.mutex);
  for (int fd : l.sockets) close(fd);
  close(l.wake);
  l.sockets.clear();
  l.own_name_bound = l.stopping = false;
  l.wake = -1;
}

}  // namespace ui
