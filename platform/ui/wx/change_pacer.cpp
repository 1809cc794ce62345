#include "platform/ui/wx/change_pacer.h"

namespace ui::wx {

void ChangePacer::Woken() {
  if (IsRunning()) return;
  auto since = std::chrono::steady_clock::now() - last_;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(
      pending_.CellsOnly() ? kChangeInterval : kChangeInterval - since);
  if (wait.count() <= 0) return Apply();
  StartOnce(static_cast<int>(wait.count()));
}

void ChangePacer::Notify() { Apply(); }

void ChangePacer::Apply() {
  last_ = std::chrono::steady_clock::now();
  mirror_.Apply(pending_.Take());
}

}  // namespace ui::wx
