#include "platform/ui/display.h"

#include <algorithm>
#include <atomic>

#include "platform/mutex.h"

namespace ui {
namespace {

struct Observers {
  Mutex mutex;
  std::vector<WindowObserver*> list GUARDED_BY(mutex);
  std::vector<void (*)()> before_wait GUARDED_BY(mutex);
};

Observers& TheObservers() {
  static auto* state = new Observers;
  return *state;
}

std::atomic<Display*> g_display{nullptr};
std::atomic<ListWatcher*> g_desktopListView{nullptr};

}  // namespace

void AddWindowObserver(WindowObserver* observer) {
  MutexLock lock(TheObservers().mutex);
  TheObservers().list.push_back(observer);
}

void RemoveWindowObserver(WindowObserver* observer) {
  MutexLock lock(TheObservers().mutex);
  std::erase(TheObservers().list, observer);
}

// Observers run under the observer lock, so one that is being removed is never called late.
void NotifyWindowChange(HWND hwnd, Change change) {
  MutexLock lock(TheObservers().mutex);
  for (WindowObserver* observer : TheObservers().list) observer->OnWindowChange(hwnd, change);
}

void SetActiveDisplay(Display* display) { g_display = display; }
Display* ActiveDisplay() { return g_display; }

void SetDesktopListView(ListWatcher* view) { g_desktopListView = view; }
ListWatcher* DesktopListView() { return g_desktopListView; }

void AddBeforeWaitHook(void (*hook)()) {
  MutexLock lock(TheObservers().mutex);
  if (std::find(TheObservers().before_wait.begin(), TheObservers().before_wait.end(), hook) ==
      TheObservers().before_wait.end())
    TheObservers().before_wait.push_back(hook);
}

void RunBeforeWaitHooks() {
  std::vector<void (*)()> hooks;
  {
    MutexLock lock(TheObservers().mutex);
    hooks = TheObservers().before_wait;
  }
  for (auto hook : hooks) hook();
}

}  // namespace ui
