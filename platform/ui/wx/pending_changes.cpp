#include "platform/ui/wx/pending_changes.h"

#include <algorithm>

namespace ui::wx {

bool PendingChanges::Schedule() {
  if (scheduled_) return false;
  scheduled_ = true;
  return true;
}

bool PendingChanges::Add(HWND hwnd, Change change) {
  MutexLock lock(mutex_);
  batch_.windows[hwnd] |= ChangeBit(change);
  return Schedule();
}

bool PendingChanges::SetWaitCursor(bool busy) {
  MutexLock lock(mutex_);
  batch_.wait_cursor = busy;
  return Schedule();
}

bool PendingChanges::CellsOnly() {
  MutexLock lock(mutex_);
  if (batch_.wait_cursor) return false;
  return std::all_of(batch_.windows.begin(), batch_.windows.end(),
                     [](const auto& window) { return window.second == ChangeBit(Change::kCells); });
}

ChangeBatch PendingChanges::Take() {
  MutexLock lock(mutex_);
  scheduled_ = false;
  return std::exchange(batch_, ChangeBatch{});
}

}  // namespace ui::wx
