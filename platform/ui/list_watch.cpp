#include "platform/ui/list_watch.h"

#include <algorithm>

#include "platform/mutex.h"
#include "platform/ui/clock.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/display.h"
#include "platform/ui/message_queue.h"

namespace ui {
namespace {

constexpr std::uint64_t kRereadMs = 1000;

struct WatchedList {
  HWND list;
  bool changed;
  std::uint64_t read_ms;
};

// Lists are learnt from their first change after the watch began; watchers are called under
// `calling_`, so that one being removed is never called late.
class Watch final : public WindowObserver {
 public:
  void OnWindowChange(HWND hwnd, Change change) override {
    if (change != Change::kCells && change != Change::kColumns && change != Change::kDestroyed)
      return;
    MutexLock lock(mutex_);
    auto it = std::find_if(lists_.begin(), lists_.end(),
                           [&](const WatchedList& w) { return w.list == hwnd; });
    if (change == Change::kDestroyed) {
      if (it != lists_.end()) lists_.erase(it);
    } else if (it != lists_.end()) {
      it->changed = true;
    } else {
      lists_.push_back({hwnd, true, 0});
    }
  }

  void Add(ListWatcher* watcher) {
    MutexLock calling(calling_);
    watchers_.push_back(watcher);
  }

  void Remove(ListWatcher* watcher) {
    MutexLock calling(calling_);
    std::erase(watchers_, watcher);
  }

  // Before the calling thread waits: the lists it owns that changed or were last read a second
  // ago go to the watchers.
  void CallDue() {
    std::vector<HWND> due;
    const std::uint64_t now = NowMs();
    {
      MutexLock lock(mutex_);
      for (WatchedList& w : lists_) {
        if (!w.changed && now - w.read_ms < kRereadMs) continue;
        auto owner = OwnerQueue(w.list);
        if (!owner || !IsCurrentQueue(*owner)) continue;
        w.changed = false;
        w.read_ms = now;
        due.push_back(w.list);
      }
    }
    if (due.empty()) return;
    MutexLock calling(calling_);
    for (HWND list : due)
      for (ListWatcher* watcher : watchers_) watcher->OnListDue(list, now);
  }

 private:
  Mutex mutex_;
  std::vector<WatchedList> lists_ GUARDED_BY(mutex_);
  Mutex calling_;
  std::vector<ListWatcher*> watchers_ GUARDED_BY(calling_);
};

Watch& TheWatch() {
  static auto* watch = [] {
    auto* w = new Watch;
    AddWindowObserver(w);
    AddBeforeWaitHook([] { TheWatch().CallDue(); });
    return w;
  }();
  return *watch;
}

}  // namespace

void WatchLists(ListWatcher* watcher) { TheWatch().Add(watcher); }

void StopWatchingLists(ListWatcher* watcher) { TheWatch().Remove(watcher); }

bool ReadList(HWND list, const ListReader& read) {
  MutexLock lock(WindowMutex());
  const WindowState* w = FindWindowState(list);
  if (!w || w->kind != WindowKind::kListView) return false;
  std::vector<std::string> headers;
  for (const ListColumn& column : w->columns) headers.push_back(column.header);
  std::vector<std::uint64_t> written_ms = w->row_written_ms;
  written_ms.resize(w->rows.size());
  std::vector<LPARAM> data = w->row_data;
  data.resize(w->rows.size());
  read(headers, w->rows, written_ms, data);
  return true;
}

}  // namespace ui
