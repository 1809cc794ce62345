// Areas the X server reports drawn anywhere on its screen (the DAMAGE extension), through a
// connection of the test's own.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace gui_test {

struct DrawnArea {
  using Clock = std::chrono::steady_clock;
  Clock::time_point when;
  int x, y, width, height;
};

class DamageWatch {
 public:
  explicit DamageWatch(const std::string& display);
  ~DamageWatch();
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;

  // False when the server cannot be reached or has no DAMAGE extension.
  bool ok() const { return damage_ != 0; }
  // What is drawn over the span.
  std::vector<DrawnArea> Over(std::chrono::milliseconds span);
  // Waits, at most `limit`, until nothing has been drawn for `quiet`.
  bool Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

 private:
  void* x_;  // Display*
  int event_base_ = 0;
  unsigned long damage_ = 0;
};

}  // namespace gui_test
