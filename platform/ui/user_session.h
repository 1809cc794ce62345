// What the user's session gives a copy, whatever display variables it was started with: the
// session it belongs to, and the activation token its launcher handed it.
#pragma once

#include <string>

#include "platform/mutex.h"

namespace ui {

// An activation token kept until it is used: put by one thread, taken once by another.
class TokenSlot {
 public:
  void Put(std::string token);
  // The token put last; empty when there was none or it was taken already.
  std::string Take();

 private:
  Mutex mutex_;
  std::string token_ GUARDED_BY(mutex_);
};

// A short name for the user session: every program of a login session shares the user's
// runtime directory (XDG_RUNTIME_DIR), whichever of X11, XWayland or Wayland it draws on.
// Copies without one share the name "none".
std::string SessionName();

// Keeps the token a launcher started the process with (XDG_ACTIVATION_TOKEN on Wayland,
// DESKTOP_STARTUP_ID on X11); called before the display starts, as GTK clears the latter.
// Main thread, once.
void CaptureActivationToken();
// That token, once; empty afterwards or when there was none.
std::string TakeActivationToken();

}  // namespace ui
