#include "tests/support/damage_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <thread>

namespace gui_test {
namespace {

::Display* X(void* x) { return static_cast<::Display*>(x); }

}  // namespace

DamageWatch::DamageWatch(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
  int error_base;
  if (!x_ || !XDamageQueryExtension(X(x_), &event_base_, &error_base)) return;
  damage_ = XDamageCreate(X(x_), DefaultRootWindow(X(x_)), XDamageReportRawRectangles);
  XSync(X(x_), False);
}

DamageWatch::~DamageWatch() {
  if (damage_) XDamageDestroy(X(x_), damage_);
  if (x_) XCloseDisplay(X(x_));
}

std::vector<DrawnArea> DamageWatch::Over(std::chrono::milliseconds span) {
  std::vector<DrawnArea> drawn;
  auto end = DrawnArea::Clock::now() + span;
  while (DrawnArea::Clock::now() < end) {
    while (XPending(X(x_))) {
      XEvent event;
      XNextEvent(X(x_), &event);
      if (event.type != event_base_ + XDamageNotify) continue;
      const XRectangle& a = reinterpret_cast<XDamageNotifyEvent&>(event).area;
      drawn.push_back({DrawnArea::Clock::now(), a.x, a.y, a.width, a.height});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return drawn;
}

bool DamageWatch::Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  auto end = DrawnArea::Clock::now() + limit;
  while (DrawnArea::Clock::now() < end)
    if (Over(quiet).empty()) return true;
  return false;
}

}  // namespace gui_test
