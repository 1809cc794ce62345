// Desktop notifications: shown by the display where the desktop has a notification server, with
// the application's name and icon; nothing anywhere else. Each is shown under a key of the
// caller's and replaces the one shown under the same key before. Calls return at once, from any
// thread; a display that cannot show them says so once on standard error.
#pragma once

#include <functional>
#include <string>

namespace ui {

struct Notification {
  int key = 0;
  std::string summary;
  std::string body;  // plain text, lines separated by '\n'
};

void ShowNotification(const Notification& notification);
void CloseNotification(int key);

// What runs when the user takes a notification's default action (clicks it), with its key; on
// the display's thread. Null for nothing.
void SetNotificationActionHandler(std::function<void(int key)> handler);
// For displays: the user took the default action of the notification shown under `key`.
void ReportNotificationAction(int key);

}  // namespace ui
