// What the display needs from GTK below wx: starting it on the display thread, X windows that
// exist (titled, unmapped) before they are shown, the frame the window manager puts around
// them, the splash window type, and noticing when another program maps one of our hidden
// windows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

class wxTopLevelWindow;

namespace ui::wx {

// Before wx starts GTK: keep the process's locale as it is (other threads format text), and
// choose the backend: the one in GDK_BACKEND when the user set it, else Wayland when the
// session offers it, else X11.
void PrepareGtk();
// True when GTK drives an X11 display.
bool GtkUsesX11();
// The widths of the frame the window manager puts around a window, in the display's logical
// pixels (those wx works in); zero where no window manager says.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// Creates the window's X window now, unmapped, with its title and hints, and asks the window
// manager which frame it will put around it (waiting briefly for the answer), so that the window
// can be fitted to the screen frame included before it is first shown.
void CreateNativeWindow(wxTopLevelWindow* window);
// The frame around the window: as the X window manager last announced it; where nobody
// announces it (Wayland, XWayland) a title bar of the theme's height and a thin border; none for
// an undecorated window or without a window manager.
FrameExtents FrameExtentsOf(wxTopLevelWindow* window);
// Makes a dialog application-modal: while it is shown, the other windows take no input.
void MakeModal(wxTopLevelWindow* window);
// Marks a window as a splash screen for the window manager (before it is shown); it never takes
// the keyboard focus.
void MarkAsSplash(wxTopLevelWindow* window);
// Where the pointer is on the screen, in logical pixels; none where the display does not say
// (Wayland) or the seat has no pointer.
std::optional<std::pair<int, int>> PointerPosition();
bool IsSplash(wxTopLevelWindow* window);
// Called when `shown`, another window of the process, and the splash are both shown, whichever
// came up first: where the window manager does not keep the splash above (an X11 one that knows
// _NET_WM_STATE_ABOVE does), the splash is mapped again once `shown` has drawn its first frame
// if the splash drew one before it, as compositors put the window mapped last on top and map a
// window only with its first frame; on X11 also when `shown` first gets the focus (through
// XWayland, the compositor shows a window then).
void KeepSplashAbove(wxTopLevelWindow* shown, wxTopLevelWindow* splash);
// The activation token the next BringToFront hands to the compositor (any thread).
void SetActivationToken(const std::string& token);
// Raises the window and gives it the focus: on Wayland through xdg-activation with the pending
// token, on X11 as the window manager allows.
void BringToFront(wxTopLevelWindow* window);
// Calls `mapped` when the X window is mapped while wx holds it hidden (GTK then unmaps it
// again, so the caller has to show it through the model).
void WatchForeignMap(wxTopLevelWindow* window, std::function<void()> mapped);

}  // namespace ui::wx
