// Brings the model's changes to the wx windows at a bounded rate. Changes to list cells, the
// steady traffic of a monitor, are gathered for kChangeInterval from the first, so rows that
// change close together cost one redraw. Any other change is applied at once after a quiet
// spell; one that follows sooner waits until kChangeInterval has passed since the last batch.
// Either way a burst costs one redraw per interval, and any change shows within an interval.
#pragma once

#include <wx/timer.h>

#include <chrono>

#include "platform/ui/wx/pending_changes.h"
#include "platform/ui/wx/window_mirror.h"

namespace ui::wx {

constexpr std::chrono::milliseconds kChangeInterval(100);

// Display thread only.
class ChangePacer : private wxTimer {
 public:
  ChangePacer(PendingChanges& pending, WindowMirror& mirror) : pending_(pending), mirror_(mirror) {}

  // The pending changes woke the display thread.
  void Woken();

 private:
  void Notify() override;
  void Apply();

  PendingChanges& pending_;
  WindowMirror& mirror_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace ui::wx
