#include "platform/ui/wx/gtk_glue.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <array>
#include <cstdlib>
#include <optional>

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
  Display* x = GDK_DISPLAY_XDISPLAY(display);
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

// Asks the window manager to announce the frame of the unmapped window and waits for it.
void RequestFrameExtents(GdkWindow* native) {
  GdkScreen* screen = gdk_window_get_screen(native);
  if (!gdk_x11_screen_supports_net_wm_hint(screen,
                                           gdk_atom_intern_static_string(kRequestFrameExtents)))
    return;
  GdkDisplay* display = gdk_window_get_display(native);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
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

}  // namespace

void PrepareGtk() {
  gtk_disable_setlocale();
  const char* x = std::getenv("DISPLAY");
  if (x && *x) gdk_set_allowed_backends("x11");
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
  GdkWindow* native = X11WindowOf(window);
  std::optional<std::array<long, 4>> extents;
  if (native) extents = ReadFrameExtents(native);
  if (!extents) return {};
  // X pixels to logical ones, rounding up so that the frame is never underestimated.
  long scale = gdk_window_get_scale_factor(native);
  auto logical = [scale](long pixels) { return static_cast<int>((pixels + scale - 1) / scale); };
  return {logical((*extents)[0]), logical((*extents)[1]), logical((*extents)[2]),
          logical((*extents)[3])};
}

void MakeModal(wxTopLevelWindow* window) {
  gtk_window_set_modal(GTK_WINDOW(WidgetOf(window)), TRUE);
}

void MarkAsSplash(wxTopLevelWindow* window) {
  GtkWindow* gtk_window = GTK_WINDOW(WidgetOf(window));
  gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  gtk_window_set_accept_focus(gtk_window, FALSE);
  gtk_window_set_focus_on_map(gtk_window, FALSE);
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
