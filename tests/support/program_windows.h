// Finding the windows of a program run on the test's X server: its monitor window by title and
// its splash by window type, both among the clients that carry the program's process id; and
// where the monitor's QUIT button lies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

#include "platform/ui/wx/x11_windows.h"
#include "tests/support/x_session.h"

namespace gui_test {

std::optional<xcb_window_t> FindMonitorWindow(pid_t pid);
std::optional<xcb_window_t> FindShownSplash(const XSession& x, pid_t pid);
// Waits until the program's splash has come up and gone again.
bool WaitForSplashToComeAndGo(const XSession& x, pid_t pid, std::chrono::milliseconds timeout);
// Waits until the program's monitor window is shown; nothing after `timeout`.
std::optional<xcb_window_t> WaitForShownMonitor(const XSession& x, pid_t pid,
                                                std::chrono::milliseconds timeout);
// Where the QUIT button is on the screen: the template gives it the place (224, 199), 41 x 22
// dialog units, of a 279 x 226 dialog, and it takes the size of its bitmap, 66 x 39 pixels at
// the display's scale, in the middle of that place.
Rect QuitButtonRect(const XSession& x, xcb_window_t monitor, int scale = 1);

}  // namespace gui_test
