#include "platform/ui/wx/gtk_glue.h"

#include <X11/Xatom.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/ui/user_session.h"

namespace ui::wx {
namespace {

struct MapWatch {
  wxTopLevelWindow* window;
  std::function<void()> mapped;
};

GdkFilterReturn OnNativeEvent(GdkXEvent* native, GdkEvent* /*event*/, gpointer data) {
  auto* watch = static_cast<MapWatch*>(data);
  if (static_cast<XEvent*>(native)->type == MapNotify && !watch->window->IsShown()) watch->mapped();
  return GDK_FILTER_CONTINUE;
}

GtkWidget* WidgetOf(wxTopLevelWindow* window) { return window->GetHandle(); }

// GTK asks a compositor that prefers to decorate windows itself (sway) to decorate undecorated
// ones too: each time the window is mapped, it says that it draws its own (no) decoration.
void AnnounceNoServerDecoration(GtkWidget* widget, gpointer /*data*/) {
  GdkWindow* native = gtk_widget_get_window(widget);
  if (native && GDK_IS_WAYLAND_WINDOW(native)) gdk_wayland_window_announce_csd(native);
}

GdkWindow* X11WindowOf(wxTopLevelWindow* window) {
  GdkWindow* native = gtk_widget_get_window(WidgetOf(window));
  return native && GDK_IS_X11_WINDOW(native) ? native : nullptr;
}

constexpr char kFrameExtents[] = "_NET_FRAME_EXTENTS";
constexpr char kRequestFrameExtents[] = "_NET_REQUEST_FRAME_EXTENTS";
// A window manager answers a request for the frame within a few round trips; one that offers
// to and then does not costs each new window this long once.
constexpr gint64 kFrameAnswerMicros = 250'000;

// _NET_FRAME_EXTENTS (left, right, top, bottom) in X pixels; none until the window manager sets
// it.
std::optional<std::array<long, 4>> ReadFrameExtents(GdkWindow* native) {
  GdkDisplay* display = gdk_window_get_display(native);
  ::Display* x = GDK_DISPLAY_XDISPLAY(display);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(x, GDK_WINDOW_XID(native),
                                  gdk_x11_get_xatom_by_name_for_display(display, kFrameExtents), 0,
                                  4, False, XA_CARDINAL, &type, &format, &count, &after, &data);
  std::optional<std::array<long, 4>> extents;
  if (status == Success && type == XA_CARDINAL && format == 32 && count == 4) {
    // Xlib hands 32-bit items over as longs.
    const auto* values = reinterpret_cast<const long*>(data);
    extents = std::array<long, 4>{values[0], values[1], values[2], values[3]};
  }
  if (data) XFree(data);
  return extents;
}

bool WindowManagerAnswersFrame(GdkWindow* native) {
  return gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(native),
                                             gdk_atom_intern_static_string(kRequestFrameExtents));
}

// Asks the window manager to announce the frame of the unmapped window and waits for it.
void RequestFrameExtents(GdkWindow* native) {
  GdkScreen* screen = gdk_window_get_screen(native);
  if (!WindowManagerAnswersFrame(native)) return;
  GdkDisplay* display = gdk_window_get_display(native);
  ::Display* x = GDK_DISPLAY_XDISPLAY(display);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = GDK_WINDOW_XID(native);
  request.xclient.message_type =
      gdk_x11_get_xatom_by_name_for_display(display, kRequestFrameExtents);
  request.xclient.format = 32;
  XSendEvent(x, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(x);
  gint64 deadline = g_get_monotonic_time() + kFrameAnswerMicros;
  while (!ReadFrameExtents(native) && g_get_monotonic_time() < deadline) g_usleep(1000);
}

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Where nobody tells the frame (a Wayland compositor, or an X window manager that does not
// answer _NET_REQUEST_FRAME_EXTENTS, as XWayland's), a decorated window gets a title bar as
// tall as the theme draws its own and a thin border: what GTK draws client-side, and no less
// than what the compositors draw server-side.
FrameExtents UnannouncedFrame() {
  static const FrameExtents frame = [] {
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), "Pellorin");
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    g_object_ref_sink(bar);
    gtk_widget_show(bar);  // a hidden widget asks for no room
    gint minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(bar, &minimum, &natural);
    g_object_unref(bar);
    constexpr int kBorder = 2;
    return FrameExtents{kBorder, kBorder, std::max(natural, minimum) + kBorder, kBorder};
  }();
  return frame;
}

// The activation token another copy handed over, kept until the window is presented with it.
TokenSlot& HandedToken() {
  static auto* token = new TokenSlot;
  return *token;
}

}  // namespace

void PrepareGtk() {
  gtk_disable_setlocale();
  // A backend the user chose is theirs; otherwise the session's native one: Wayland where the
  // session offers it (XWayland's DISPLAY is set there as well), X11 where only DISPLAY is set.
  if (IsSet("GDK_BACKEND")) return;
  if (IsSet("WAYLAND_DISPLAY"))
    gdk_set_allowed_backends("wayland,x11");
  else if (IsSet("DISPLAY"))
    gdk_set_allowed_backends("x11");
}

bool GtkUsesX11() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

void CreateNativeWindow(wxTopLevelWindow* window) {
  gtk_widget_realize(WidgetOf(window));
  if (GdkWindow* native = X11WindowOf(window)) RequestFrameExtents(native);
}

FrameExtents FrameExtentsOf(wxTopLevelWindow* window) {
  if (!gtk_window_get_decorated(GTK_WINDOW(WidgetOf(window)))) return {};
  GdkWindow* native = X11WindowOf(window);
  if (!native) return GtkUsesX11() ? FrameExtents{} : UnannouncedFrame();
  std::optional<std::array<long, 4>> extents = ReadFrameExtents(native);
  if (!extents) {
    // No window manager at all draws no frame.
    bool managed =
        std::strcmp(gdk_x11_screen_get_window_manager_name(gdk_window_get_screen(native)),
                    "unknown") != 0;
    return managed && !WindowManagerAnswersFrame(native) ? UnannouncedFrame() : FrameExtents{};
  }
  // X pixels to logical ones, rounding up so that the frame is never underestimated.
  long scale = gdk_window_get_scale_factor(native);
  auto logical = [scale](long pixels) { return static_cast<int>((pixels + scale - 1) / scale); };
  return {logical((*extents)[0]), logical((*extents)[1]), logical((*extents)[2]),
          logical((*extents)[3])};
}

void MakeModal(wxTopLevelWindow* window) {
  gtk_window_set_modal(GTK_WINDOW(WidgetOf(window)), TRUE);
}

// Whether a splash has drawn a frame since it was last mapped: a GTK window commits the frame
// it draws in the same turn of its frame clock.
constexpr char kSplashDrawn[] = "pellorin-splash-drawn";

gboolean NoteSplashDrawn(GtkWidget* widget, cairo_t*, gpointer) {
  g_object_set_data(G_OBJECT(widget), kSplashDrawn, GINT_TO_POINTER(1));
  return FALSE;
}

void ForgetSplashDrawn(GtkWidget* widget, gpointer) {
  g_object_set_data(G_OBJECT(widget), kSplashDrawn, nullptr);
}

void MarkAsSplash(wxTopLevelWindow* window) {
  GtkWindow* gtk_window = GTK_WINDOW(WidgetOf(window));
  gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  gtk_window_set_accept_focus(gtk_window, FALSE);
  gtk_window_set_focus_on_map(gtk_window, FALSE);
  g_signal_connect_after(gtk_window, "map", G_CALLBACK(AnnounceNoServerDecoration), nullptr);
  g_signal_connect(gtk_window, "draw", G_CALLBACK(NoteSplashDrawn), nullptr);
  g_signal_connect(gtk_window, "unmap", G_CALLBACK(ForgetSplashDrawn), nullptr);
}

std::optional<std::pair<int, int>> PointerPosition() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return std::pair{x, y};
}

// Maps a splash that is still shown again, on top of the windows mapped before it; it is drawn
// afresh, so that a compositor that maps a window with its next frame (XWayland) has one.
void RemapSplash(wxTopLevelWindow* splash) {
  if (!splash || !splash->IsShown()) return;
  splash->Hide();
  splash->Show();
  splash->Refresh();
}

// The splash to map again after a window's next frame, until then or until it is gone.
struct SplashAfterFrame {
  wxWeakRef<wxTopLevelWindow> splash;
  GdkWindow* shown;  // the new window
  GdkFrameClock* clock;
  gulong handler = 0;
};

void RemapSplashAfterPaint(GdkFrameClock*, gpointer data) {
  auto* pending = static_cast<SplashAfterFrame*>(data);
  // On X11 a window manager maps the new window at its own pace; a frame painted before that
  // is not on the screen yet.
  if (!gdk_window_is_viewable(pending->shown)) return;
  g_signal_handler_disconnect(pending->clock, pending->handler);
  // The frame just painted was committed by GDK's own handler, connected before this one, so
  // the compositor maps that window before it sees the splash mapped again. A splash yet to
  // draw its first frame comes after this one anyway: above it, without a blink.
  wxTopLevelWindow* splash = pending->splash.get();
  if (splash && g_object_get_data(G_OBJECT(WidgetOf(splash)), kSplashDrawn)) RemapSplash(splash);
  delete pending;
}

// The splash to map again when the new window first gets the focus.
struct SplashOnFocus {
  wxWeakRef<wxTopLevelWindow> splash;
};

gboolean RemapSplashOnFocus(GtkWidget* shown, GdkEvent*, gpointer data) {
  RemapSplash(static_cast<SplashOnFocus*>(data)->splash.get());
  g_signal_handlers_disconnect_by_data(shown, data);
  return FALSE;
}

void KeepSplashAbove(wxTopLevelWindow* shown, wxTopLevelWindow* splash) {
  GdkWindow* x11 = X11WindowOf(splash);
  if (x11 && gdk_x11_screen_supports_net_wm_hint(
                 gdk_window_get_screen(x11), gdk_atom_intern_static_string("_NET_WM_STATE_ABOVE")))
    return;
  GdkWindow* native = gtk_widget_get_window(WidgetOf(shown));
  GdkFrameClock* clock = native ? gdk_window_get_frame_clock(native) : nullptr;
  if (!clock) return;
  auto* pending = new SplashAfterFrame{splash, native, clock};
  pending->handler =
      g_signal_connect(clock, "after-paint", G_CALLBACK(RemapSplashAfterPaint), pending);
  // Through XWayland, an X window is viewable once the compositor's window manager has mapped
  // it, which can be before the compositor shows it with its first committed frame; the
  // compositor gives the new window the focus when it shows it, so the splash is mapped again
  // then too.
  if (x11)
    g_signal_connect_data(
        WidgetOf(shown), "focus-in-event", G_CALLBACK(RemapSplashOnFocus),
        new SplashOnFocus{splash},
        [](gpointer data, GClosure*) { delete static_cast<SplashOnFocus*>(data); },
        GConnectFlags{});
}

bool IsSplash(wxTopLevelWindow* window) {
  return gtk_window_get_type_hint(GTK_WINDOW(WidgetOf(window))) ==
         GDK_WINDOW_TYPE_HINT_SPLASHSCREEN;
}

void SetActivationToken(const std::string& token) { HandedToken().Put(token); }

void BringToFront(wxTopLevelWindow* window) {
  std::string token = HandedToken().Take();
  GtkWindow* gtk_window = GTK_WINDOW(WidgetOf(window));
  GdkDisplay* display = gtk_widget_get_display(WidgetOf(window));
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // Presenting goes through xdg-activation: with the token the other copy was started with,
    // the compositor focuses the window; without one it does what it allows (marks it urgent,
    // or nothing).
    if (!token.empty()) gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    gtk_window_present(gtk_window);
    return;
  }
  window->Raise();
}

void WatchForeignMap(wxTopLevelWindow* window, std::function<void()> mapped) {
  GdkWindow* native = X11WindowOf(window);
  if (!native) return;
  auto* watch = new MapWatch{window, std::move(mapped)};
  g_object_ref(native);
  gdk_window_add_filter(native, OnNativeEvent, watch);
  // The watch lives as long as the wx window.
  window->Bind(wxEVT_DESTROY, [native, watch, window](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != window) return;
    gdk_window_remove_filter(native, OnNativeEvent, watch);
    g_object_unref(native);
    delete watch;
  });
}

}  // namespace ui::wx
