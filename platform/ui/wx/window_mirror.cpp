/*
 * Keeps one MirroredWindow per model top-level window, keyed by its HWND. Apply folds each batch's
 * change bits onto top-level windows. It takes a snapshot of each window that changed beyond its
 * cells, rebuilds the window when it vanished or switched between message box and ordinary window,
 * and syncs it. control_owner_ lets changes to controls the model has already destroyed still
 * reach their window. After any such change, splashes hidden for a message box are shown again,
 * and the batch's wait cursor is applied last.
 */
#include "platform/ui/wx/window_mirror.h"

#include <wx/utils.h>

#include "platform/ui/win_app.h"
#include "platform/ui/wx/dialog_frame.h"
#include "platform/ui/wx/gtk_glue.h"
#include "platform/ui/wx/message_box_dialog.h"
#include "platform/ui/wx/top_level_window.h"

namespace ui::wx {
namespace {

// A new wx window takes on all of the model window's state, but it is centred or brought to
// the front only when the model asked for that.
constexpr unsigned kStateOnCreation =
    ~(ChangeBit(Change::kCentered) | ChangeBit(Change::kForeground));

}  // namespace

// Destroy erases the entry, so each pass takes the first remaining one.
WindowMirror::~WindowMirror() {
  while (!windows_.empty()) Destroy(windows_.begin()->first);
  SetWaitCursor(false);
}

void WindowMirror::Apply(const ChangeBatch& batch) {
  std::map<HWND, unsigned> changed;
  for (const auto& [hwnd, changes] : batch.windows) {
    // A control no longer in the model has no top level. Its change goes to its recorded owner, or
    // else stays with its own HWND; for a vanished top-level window, that leads to its destruction
    // below.
    HWND top = TopLevelOf(hwnd);
    if (!top) {
      auto owner = control_owner_.find(hwnd);
      top = owner != control_owner_.end() ? owner->second : hwnd;
    }
    // Changes from several controls of one window merge into one sync: kCells from a list and
    // kIcon from the window give one entry with both bits set.
    changed[top] |= changes;
  }
  bool windows_changed = false;
  for (auto [top, changes] : changed) {
    auto it = windows_.find(top);
    // The steady traffic of a monitor: no copy of the window needed.
    if (changes == ChangeBit(Change::kCells) && it != windows_.end()) {
      it->second->CellsChanged();
      continue;
    }
    windows_changed = true;
    std::optional<WindowSnapshot> snapshot = TakeSnapshot(top);
    // A window that switched kind is destroyed and made again, since a message box and a dialog
    // frame are built by different classes.
    if (it != windows_.end() &&
        (!snapshot || it->second->IsMessageBox() != snapshot->state.is_message_box)) {
      Destroy(top);
      it = windows_.end();
    }
    // No snapshot means the model window is gone, so nothing is recreated.
    if (!snapshot) continue;
    if (it == windows_.end()) {
      it = windows_.emplace(top, Create(*snapshot)).first;
      changes |= kStateOnCreation;
    }
    // Recorded on each sync, so a later change to a child that is already destroyed still finds
    // this window.
    for (const WindowSnapshot& child : snapshot->children) control_owner_[child.state.hwnd] = top;
    it->second->Sync(*snapshot, changes);
  }
  if (windows_changed) ShowSplashesAgain();
  if (batch.wait_cursor) SetWaitCursor(*batch.wait_cursor);
}

MirroredWindow* WindowMirror::Create(const WindowSnapshot& snapshot) {
  if (!snapshot.state.is_message_box) return new DialogFrame(snapshot);
  // A message box is owned by the main window's mirror when there is one, and has no owner
  // otherwise.
  auto owner = windows_.find(MainWindow());
  return new MessageBoxDialog(snapshot,
                              owner != windows_.end() ? owner->second->TopLevel() : nullptr);
}

void WindowMirror::ShowSplashesAgain() {
  // While any message box is shown, hidden splashes stay hidden.
  if (MessageBoxShown()) return;
  for (auto& [hwnd, window] : windows_) {
    wxTopLevelWindow* top = window->TopLevel();
    if (top->IsShown() || !IsSplash(top)) continue;
    // A sync with no change bits reapplies the snapshot's state, which shows again a splash the
    // model still has visible.
    if (std::optional<WindowSnapshot> snapshot = TakeSnapshot(hwnd)) window->Sync(*snapshot, 0);
  }
}

void WindowMirror::Destroy(HWND top_level) {
  auto it = windows_.find(top_level);
  if (it == windows_.end()) return;
  it->second->TopLevel()->Destroy();
  windows_.erase(it);
  // Drops the owner entries of this window's controls, so a later change to one of them falls back
  // to its own HWND.
  std::erase_if(control_owner_, [&](const auto& entry) { return entry.second == top_level; });
}

void WindowMirror::SetWaitCursor(bool busy) {
  // The guard keeps wxBeginBusyCursor and wxEndBusyCursor, which nest, paired one to one.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    wxBeginBusyCursor();
  else
    wxEndBusyCursor();
}

}  // namespace ui::wx
