// Keeping windows within the screen: the room a window has on the monitor under the pointer,
// frame included, the font size at which a layout fits that room, and centring there.
#pragma once

#include <wx/gdicmn.h>

#include <functional>

class wxTopLevelWindow;

namespace ui::wx {

// The work area (the screen less panels and docks) of the monitor the pointer is on, in logical
// pixels; of the primary monitor where the pointer's place is not known (Wayland, no pointer).
wxRect WorkAreaUnderPointer();
// The largest client area the window can have there with the window manager's frame around it.
wxSize RoomForClient(wxTopLevelWindow* window);
// Moves the window so that, frame included, it is centred on `over` (the work area when null)
// and lies within the work area; where it is larger, its top left corner stays in reach.
void CentreInWorkArea(wxTopLevelWindow* window, wxTopLevelWindow* over = nullptr);

// The largest point size, from `largest` down in steps of half a point, at which `size_at`
// (the size a layout takes in a font of that size) fits `room`; the smallest size offered
// (4 points) when none does. `size_at` was last called with the size returned.
double FittingPointSize(double largest, const wxSize& room,
                        const std::function<wxSize(double points)>& size_at);

}  // namespace ui::wx
