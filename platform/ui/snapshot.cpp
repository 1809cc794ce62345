#include "platform/ui/snapshot.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/escaped_text.h"
#include "platform/log/log_line.h"
#include "platform/mutex.h"
#include "platform/ui/detail/window_registry.h"
#include "platform/ui/display.h"
#include "platform/ui/replace_file.h"

namespace ui {
namespace {

class SnapshotWriter final : public WindowObserver {
 public:
  void OnWindowChange(HWND, Change change) override {
    if (change != Change::kFocus && change != Change::kForeground && change != Change::kCentered)
      dirty_ = true;
  }

  // Nothing is written before there is a window to show: a copy that defers to a running one
  // leaves that copy's file alone.
  void Start(const std::string& path) {
    bool windows = !TopLevelWindows().empty();
    MutexLock lock(mutex_);
    path_ = path;
    reported_error_ = false;
    dirty_ = windows;
  }

  void Stop() {
    MutexLock lock(mutex_);
    path_.clear();
  }

  void WriteIfChanged() {
    if (!dirty_.exchange(false)) return;
    MutexLock lock(mutex_);
    if (path_.empty()) return;
    if (int error = ReplaceFile(path_, RenderSnapshot())) {
      if (!reported_error_)
        logging::WriteLine(logging::Priority::kError,
                           "cannot write the snapshot file " + path_ + ": " + std::strerror(error));
      reported_error_ = true;
    } else {
      reported_error_ = false;
    }
  }

 private:
  Mutex mutex_;
  std::string path_ GUARDED_BY(mutex_);
  std::atomic<bool> dirty_{false};
  bool reported_error_ GUARDED_BY(mutex_) = false;
};

SnapshotWriter& Writer() {
  static auto* writer = new SnapshotWriter;
  return *writer;
}

void AppendFields(std::string* out, const char* head, const std::vector<std::string>& fields) {
  *out += head;
  for (const auto& field : fields) *out += "\t" + EscapeText(field);
  *out += "\n";
}

}  // namespace

std::string RenderSnapshot() {
  std::vector<HWND> windows = TopLevelWindows();
  std::sort(windows.begin(), windows.end());  // handles grow with creation
  std::string out;
  MutexLock lock(WindowMutex());
  bool first = true;
  for (HWND hwnd : windows) {
    const WindowState* w = FindWindowState(hwnd);
    if (!w) continue;
    if (!first) out += "\n";
    first = false;
    out += "window\t" + EscapeText(w->text) + "\t" + (w->visible ? "shown" : "hidden") + "\n";
    for (HWND child : w->children) {
      const WindowState* c = FindWindowState(child);
      if (!c || c->kind != WindowKind::kListView) continue;
      std::vector<std::string> headers;
      for (const auto& column : c->columns) headers.push_back(column.header);
      AppendFields(&out, "columns", headers);
      for (const auto& row : c->rows) AppendFields(&out, "row", row);
    }
  }
  return out;
}

void StartSnapshot(const std::string& path) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    AddWindowObserver(&Writer());
    AddBeforeWaitHook([] { Writer().WriteIfChanged(); });
  });
  Writer().Start(path);
  Writer().WriteIfChanged();
}

void StopSnapshot() { Writer().Stop(); }

void StartSnapshotFromEnvironment() {
  const char* path = std::getenv("UI_SNAPSHOT");
  if (path && *path) StartSnapshot(path);
}

}  // namespace ui
