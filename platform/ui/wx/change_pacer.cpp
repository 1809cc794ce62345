#include "platform/ui/wx/change_pacer.h"

namespace ui::wx {

void ChangePacer::Woken() {
  if (IsRunning()) return;
  auto since = std::chrono::steady_clock::now() - last_;
  if (since >= kChangeInterval) return Apply();
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(kChangeInterval - since);
  StartOnce(static_cast<int>(wait.count()));
}

void ChangePacer::Notify() { Apply(); }

void ChangePacer::Apply() {
  last_ = std::chrono::steady_clock::now();
  mirror_.Apply(pending_.Take());
}

}  // namespace ui::wx
