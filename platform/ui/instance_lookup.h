// Finding a running copy by its window title.
//
// Where the display can enumerate the top-level windows of every program (X11), the walk
// (GetTopWindow of the desktop, GetWindow with GW_HWNDNEXT, GetWindowText) goes over those
// first. Every process of the layer also serves its top-level windows on an abstract Unix socket
// named "uiwin.<uid>.<session>.<pid>" (user_session.h); the walk goes on over the windows of the
// user's other processes of the same session in the same network namespace (all of them where
// the display cannot enumerate windows: headless, Wayland), and activation asks the owner to
// show, restore and raise its window, handing it the launcher's activation token. Only listeners
// of the user count (user_socket.h), and the whole walk takes at most about a second, however
// the listeners behave.
#pragma once

#include <string>

#include "platform/ui/win_types.h"

namespace ui {

HWND DesktopWindowHandle();
// Takes a fresh list of foreign top-level windows; returns the first, or null.
HWND FirstForeignWindow();
HWND NextForeignWindow(HWND hwnd);
bool IsForeignWindow(HWND hwnd);
std::string ForeignWindowTitle(HWND hwnd);
void ActivateForeignWindow(HWND hwnd);

// Serves this process's top-level windows to other processes of the user.
void StartInstanceListener();
// Serves them on a further listening socket too (the instance claim's), which is closed with
// the listener.
void ServeListeningSocket(int fd);
void StopInstanceListener();

}  // namespace ui
