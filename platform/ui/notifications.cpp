#include "platform/ui/notifications.h"

#include "platform/mutex.h"
#include "platform/ui/display.h"

namespace ui {
namespace {

struct ActionHandler {
  Mutex mutex;
  std::function<void(int)> handler GUARDED_BY(mutex);
};

ActionHandler& TheActionHandler() {
  static auto* handler = new ActionHandler;
  return *handler;
}

}  // namespace

void ShowNotification(const Notification& notification) {
  if (Display* display = ActiveDisplay()) display->ShowNotification(notification);
}

void CloseNotification(int key) {
  if (Display* display = ActiveDisplay()) display->CloseNotification(key);
}

void SetNotificationActionHandler(std::function<void(int key)> handler) {
  MutexLock lock(TheActionHandler().mutex);
  TheActionHandler().handler = std::move(handler);
}

void ReportNotificationAction(int key) {
  MutexLock lock(TheActionHandler().mutex);
  if (TheActionHandler().handler) TheActionHandler().handler(key);
}

}  // namespace ui
