#include "platform/ui/instance_claim.h"

#include <unistd.h>

#include <cerrno>

#include "platform/log/log_line.h"
#include "platform/ui/instance_lookup.h"
#include "platform/ui/user_session.h"
#include "platform/ui/user_socket.h"
#include "platform/ui/win_app.h"

namespace ui {
namespace {

bool& OnDesktop() {
  static bool desktop = false;
  return desktop;
}

}  // namespace

void SetClaimOnDesktop(bool desktop) { OnDesktop() = desktop; }

bool ClaimInstance(const std::string& program) {
  const std::string name = "uiclaim." + std::to_string(getuid()) + "." + program + "." +
                           (OnDesktop() ? "desktop." : "headless.") + SessionName();
  // A holder that ends between our bind and our connect frees the name: try again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ListenOnAbstractName(name);
    if (fd >= 0) {
      // Served, so that every copy that comes later can see who holds the name.
      ServeListeningSocket(fd);
      return true;
    }
    if (errno != EADDRINUSE) return true;  // no claim can be taken here: run as without one
    int holder = ConnectToOwnListener(name);
    if (holder >= 0) {
      close(holder);
      return false;
    }
  }
  logging::WriteLine(logging::Priority::kWarning,
                     std::string(AfxGetAppName()) + ": the name " + name +
                         " is held by a process of another user; starting anyway");
  return true;
}

}  // namespace ui
