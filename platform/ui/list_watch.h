// Watching list controls as their user sees them. A watcher is called on the thread that owns a
// list, when that thread is about to wait for its next message: after a burst of changes to the
// list's columns or cells, and at least once a second while the thread keeps waking, so that a
// judgement that depends on time (how long a row has read something) comes due without a change.
// The layer knows no columns: what a row means is the watcher's business.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/win_types.h"

namespace ui {

class ListWatcher {
 public:
  virtual ~ListWatcher() = default;
  // On the list's owner thread, outside the model's lock; read the list with ReadList.
  virtual void OnListDue(HWND list, std::uint64_t now_ms) = 0;
};

// A watcher is called from the next wait on; once removed, it is never called again. It must not
// add or remove watchers from its call. Lists are learnt from their next change.
void WatchLists(ListWatcher* watcher);
void StopWatchingLists(ListWatcher* watcher);

using ListReader = std::function<void(
    const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
    const std::vector<std::uint64_t>& written_ms, const std::vector<LPARAM>& data)>;
// Runs read on the list's headers, rows, when each row was last written afresh (one per row,
// 0 for never; CListCtrl::SetItemWritten) and each row's item data (CListCtrl::SetItemData),
// under the model's lock (read only; call nothing of the layer from it). False when `list`
// names no list control.
bool ReadList(HWND list, const ListReader& read);

}  // namespace ui
