#include "platform/ui/wx/screen_fit.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "platform/ui/wx/gtk_glue.h"

namespace ui::wx {
namespace {

// Text smaller than this is no longer read; a layout that does not fit even so keeps it.
constexpr double kSmallestPoints = 4.0;
constexpr double kPointStep = 0.5;

// The window's rectangle on screen, frame included: a top-level window's position is that of
// its frame (the window gravity is north-west).
wxRect FramedRect(wxTopLevelWindow* window) {
  FrameExtents frame = FrameExtentsOf(window);
  wxSize client = window->GetClientSize();
  return wxRect(window->GetPosition(),
                wxSize(client.x + frame.left + frame.right, client.y + frame.top + frame.bottom));
}

}  // namespace

wxRect WorkAreaUnderPointer() {
  int index = wxNOT_FOUND;
  if (auto pointer = PointerPosition())
    index = wxDisplay::GetFromPoint(wxPoint(pointer->first, pointer->second));
  if (index == wxNOT_FOUND) {
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
      if (wxDisplay(i).IsPrimary()) index = static_cast<int>(i);
  }
  return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

wxSize RoomForClient(wxTopLevelWindow* window) {
  FrameExtents frame = FrameExtentsOf(window);
  wxSize room = WorkAreaUnderPointer().GetSize();
  return wxSize(room.x - frame.left - frame.right, room.y - frame.top - frame.bottom);
}

void CentreInWorkArea(wxTopLevelWindow* window, wxTopLevelWindow* over) {
  wxRect area = WorkAreaUnderPointer();
  wxRect target = over ? FramedRect(over) : area;
  wxRect outer = FramedRect(window);
  int x = target.x + (target.width - outer.width) / 2;
  int y = target.y + (target.height - outer.height) / 2;
  x = std::max(area.x, std::min(x, area.GetRight() + 1 - outer.width));
  y = std::max(area.y, std::min(y, area.GetBottom() + 1 - outer.height));
  window->Move(x, y);
}

double FittingPointSize(double largest, const wxSize& room,
                        const std::function<wxSize(double points)>& size_at) {
  double points = largest;
  for (;;) {
    wxSize size = size_at(points);
    bool fits = size.x <= room.x && size.y <= room.y;
    if (fits || points <= kSmallestPoints) return points;
    points = std::max(kSmallestPoints, points - kPointStep);
  }
}

}  // namespace ui::wx
