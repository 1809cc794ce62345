// Desktop notifications through the notification server on the session bus
// (org.freedesktop.Notifications), on the display thread: every call to the bus is asynchronous,
// so a missing, slow or failing server never holds the window up. The first notification
// connects; without a session bus or a server nothing is shown, and the first failure is told
// in one line on standard error.
#pragma once

#include <gio/gio.h>

#include <deque>
#include <map>
#include <string>

#include "platform/ui/notifications.h"

namespace ui::wx {

class DesktopNotifier {
 public:
  DesktopNotifier();
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Display thread only.
  void Show(const Notification& notification);
  void Close(int key);

 private:
  enum class State { kIdle, kConnecting, kReady, kNoBus };
  struct Step {
    bool close;
    Notification notification;  // its key alone for a close
  };

  void Connect();
  void Connected(GDBusConnection* connection);
  void CapabilitiesRead(GVariant* reply);
  // Sends the next queued step once the previous one has been answered, so that a replacement
  // knows the server's id of the notification it replaces.
  void SendNext();
  void Sent(int key, GVariant* reply);
  void Signalled(const char* signal, GVariant* parameters);
  void Fail(const std::string& why);
  GVariant* Hints() const;

  GCancellable* cancellable_;
  GDBusConnection* connection_ = nullptr;
  State state_ = State::kIdle;
  bool markup_ = false;  // the server reads the body as markup
  bool sending_ = false;
  bool failure_told_ = false;
  guint action_watch_ = 0, token_watch_ = 0, closed_watch_ = 0;
  std::deque<Step> queue_;
  std::map<int, guint32> server_ids_;  // by key
};

}  // namespace ui::wx
