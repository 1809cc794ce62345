// A D-Bus session bus of the test's own, listening in a folder the test gives it. GTK programs
// started meanwhile reach it through DBUS_SESSION_BUS_ADDRESS, and so does what they activate on
// it (the accessibility bus and its registry); the destructor ends the bus and everything it
// started, and puts the variable back.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace gui_test {

class SessionBus {
 public:
  // Null, with the reason, when dbus-daemon is missing or does not come up.
  static std::unique_ptr<SessionBus> Start(const std::string& folder, std::string* why_not);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  SessionBus() = default;

  pid_t daemon_ = -1;  // leads a process group of its own: whatever the bus starts stays in it
  std::string address_;
  std::string saved_address_;
  bool had_address_ = false;
};

}  // namespace gui_test
