#include "platform/ui/wx/desktop_notifier.h"

#include <sys/stat.h>
#include <wx/image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/win_app.h"
#include "platform/ui/wx/gtk_glue.h"
#include "platform/ui/wx/images.h"
#include "platform/ui/wx/model_snapshot.h"

namespace ui::wx {
namespace {

constexpr char kServer[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// A server that has not answered by then is taken as failing.
constexpr int kCallTimeoutMs = 5000;
constexpr int kIconPixels = 48;
// Steps kept while the bus is still being reached; older ones are dropped.
constexpr std::size_t kQueuedMost = 64;

// The session bus's address, where the session has one: the variable, else the user's bus
// socket. Never a bus started for the occasion (GLib would launch one for an X session).
std::string SessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  std::string socket = std::string(runtime) + "/bus";
  struct stat status {};
  if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return {};
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

bool Cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// The application's icon (its main window's) as the "image-data" hint: (iiibiiay).
GVariant* IconData() {
  HWND main = MainWindow();
  std::optional<WindowSnapshot> snapshot = main ? TakeSnapshot(main) : std::nullopt;
  if (!snapshot || snapshot->state.icon_resource.empty()) return nullptr;
  wxIconBundle icons = IconNamed(snapshot->state.icon_resource);
  wxIcon icon = icons.GetIcon(kIconPixels, wxIconBundle::FALLBACK_NEAREST_LARGER);
  if (!icon.IsOk()) return nullptr;
  wxImage image = wxBitmap(icon).ConvertToImage();
  if (!image.HasAlpha()) image.InitAlpha();
  const int width = image.GetWidth(), height = image.GetHeight();
  std::string pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels += {static_cast<char>(image.GetRed(x, y)), static_cast<char>(image.GetGreen(x, y)),
                 static_cast<char>(image.GetBlue(x, y)), static_cast<char>(image.GetAlpha(x, y))};
  GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixels.data(), pixels.size(), 1);
  return g_variant_new("(iiibii@ay)", width, height, width * 4, TRUE, 8, 4, data);
}

}  // namespace

DesktopNotifier::DesktopNotifier() : cancellable_(g_cancellable_new()) {}

DesktopNotifier::~DesktopNotifier() {
  // Answers still on their way find the call cancelled and touch nothing of this object.
  g_cancellable_cancel(cancellable_);
  if (connection_) {
    g_dbus_connection_signal_unsubscribe(connection_, action_watch_);
    g_dbus_connection_signal_unsubscribe(connection_, token_watch_);
    g_dbus_connection_signal_unsubscribe(connection_, closed_watch_);
    g_object_unref(connection_);
  }
  g_object_unref(cancellable_);
}

void DesktopNotifier::Show(const Notification& notification) {
  if (state_ == State::kNoBus) return;
  // A notification still waiting to be sent is replaced by the newer one under its key.
  for (Step& step : queue_)
    if (!step.close && step.notification.key == notification.key) {
      step.notification = notification;
      return;
    }
  queue_.push_back({false, notification});
  if (queue_.size() > kQueuedMost) queue_.pop_front();
  if (state_ == State::kIdle) Connect();
  SendNext();
}

void DesktopNotifier::Close(int key) {
  if (state_ == State::kNoBus) return;
  std::erase_if(queue_, [key](const Step& step) { return step.notification.key == key; });
  queue_.push_back({true, Notification{key, {}, {}}});
  SendNext();
}

void DesktopNotifier::Connect() {
  std::string address = SessionBusAddress();
  if (address.empty()) {
    state_ = State::kNoBus;
    queue_.clear();
    Fail("the session has no message bus");
    return;
  }
  state_ = State::kConnecting;
  g_dbus_connection_new_for_address(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable_,
      [](GObject*, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
        if (Cancelled(error)) return g_error_free(error);
        auto* notifier = static_cast<DesktopNotifier*>(self);
        if (!connection) {
          notifier->state_ = State::kNoBus;
          notifier->queue_.clear();
          notifier->Fail(std::string("the session bus cannot be reached: ") + error->message);
          return g_error_free(error);
        }
        notifier->Connected(connection);
      },
      this);
}

void DesktopNotifier::Connected(GDBusConnection* connection) {
  connection_ = connection;
  const auto on_signal = [](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* signal, GVariant* parameters, gpointer self) {
    static_cast<DesktopNotifier*>(self)->Signalled(signal, parameters);
  };
  action_watch_ = g_dbus_connection_signal_subscribe(connection_, kServer, kServer, "ActionInvoked",
                                                     kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                     on_signal, this, nullptr);
  closed_watch_ = g_dbus_connection_signal_subscribe(
      connection_, kServer, kServer, "NotificationClosed", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_signal, this, nullptr);
  token_watch_ = g_dbus_connection_signal_subscribe(
      connection_, kServer, kServer, "ActivationToken", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_signal, this, nullptr);
  g_dbus_connection_call(
      connection_, kServer, kPath, kServer, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (Cancelled(error)) return g_error_free(error);
        auto* notifier = static_cast<DesktopNotifier*>(self);
        if (!reply) {
          notifier->Fail(std::string("no notification server answers: ") + error->message);
          g_error_free(error);
        }
        notifier->CapabilitiesRead(reply);
        if (reply) g_variant_unref(reply);
      },
      this);
}

void DesktopNotifier::CapabilitiesRead(GVariant* reply) {
  if (reply) {
    GVariantIter* capabilities = nullptr;
    g_variant_get(reply, "(as)", &capabilities);
    const gchar* capability = nullptr;
    while (g_variant_iter_next(capabilities, "&s", &capability))
      if (std::strcmp(capability, "body-markup") == 0) markup_ = true;
    g_variant_iter_free(capabilities);
  }
  // A server may come later: what is queued is still offered to the bus.
  state_ = State::kReady;
  SendNext();
}

void DesktopNotifier::SendNext() {
  if (state_ != State::kReady || sending_ || queue_.empty()) return;
  Step step = std::move(queue_.front());
  queue_.pop_front();
  const int key = step.notification.key;
  auto known = server_ids_.find(key);
  if (step.close) {
    if (known == server_ids_.end()) return SendNext();
    g_dbus_connection_call(connection_, kServer, kPath, kServer, "CloseNotification",
                           g_variant_new("(u)", known->second), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, cancellable_, nullptr, nullptr);
    server_ids_.erase(known);
    return SendNext();
  }
  std::string body = step.notification.body;
  if (markup_) {
    gchar* escaped = g_markup_escape_text(body.c_str(), -1);
    body = escaped;
    g_free(escaped);
  }
  const char* actions[] = {"default", "Show", nullptr};
  sending_ = true;
  g_dbus_connection_call(
      connection_, kServer, kPath, kServer, "Notify",
      g_variant_new("(susss^as@a{sv}i)", AfxGetAppName(),
                    known != server_ids_.end() ? known->second : 0u, "",
                    step.notification.summary.c_str(), body.c_str(), actions, Hints(), -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<std::pair<DesktopNotifier*, int>*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!Cancelled(error)) {
          if (!reply)
            call->first->Fail(std::string("the notification server failed: ") + error->message);
          call->first->Sent(call->second, reply);
        }
        if (error) g_error_free(error);
        if (reply) g_variant_unref(reply);
        delete call;
      },
      new std::pair<DesktopNotifier*, int>(this, key));
}

void DesktopNotifier::Sent(int key, GVariant* reply) {
  sending_ = false;
  if (reply) {
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    server_ids_[key] = id;
  }
  SendNext();
}

void DesktopNotifier::Signalled(const char* signal, GVariant* parameters) {
  const bool closed = std::strcmp(signal, "NotificationClosed") == 0;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE(closed ? "(uu)" : "(us)"))) return;
  guint32 id = 0;
  g_variant_get_child(parameters, 0, "u", &id);
  auto it = std::find_if(server_ids_.begin(), server_ids_.end(),
                         [id](const auto& entry) { return entry.second == id; });
  if (it == server_ids_.end()) return;
  // Gone from the screen: the next notification under its key is a new one.
  if (closed) {
    server_ids_.erase(it);
    return;
  }
  const gchar* text = nullptr;
  g_variant_get_child(parameters, 1, "&s", &text);
  // The token comes first; the raise that the action brings uses it.
  if (std::strcmp(signal, "ActivationToken") == 0)
    SetActivationToken(text);
  else if (std::strcmp(text, "default") == 0)
    ReportNotificationAction(it->first);
}

void DesktopNotifier::Fail(const std::string& why) {
  if (failure_told_) return;
  failure_told_ = true;
  std::fprintf(stderr, "%s: no desktop notifications: %s\n", AfxGetAppName(), why.c_str());
}

GVariant* DesktopNotifier::Hints() const {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (GVariant* icon = IconData()) g_variant_builder_add(&hints, "{sv}", "image-data", icon);
  return g_variant_builder_end(&hints);
}

}  // namespace ui::wx
