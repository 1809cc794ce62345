#include "platform/ui/wx/top_level_window.h"

#include "platform/ui/wx/gtk_glue.h"
#include "platform/ui/wx/images.h"
#include "platform/ui/wx/mirrored_window.h"
#include "platform/ui/wx/model_input.h"
#include "platform/ui/wx/pending_changes.h"
#include "platform/ui/wx/screen_fit.h"

namespace ui::wx {
namespace {

bool IsMessageBox(const wxWindow* window) {
  auto* mirrored = dynamic_cast<const MirroredWindow*>(window);
  return mirrored && mirrored->IsMessageBox();
}

// A message box blocks the other windows of the process, as its owner is disabled meanwhile.
bool BlockedByMessageBox(const wxTopLevelWindow* window) {
  for (wxWindow* other : wxTopLevelWindows)
    if (other != window && other->IsShown() && IsMessageBox(other)) return true;
  return false;
}

// A message box says why the start failed and how to mend it: no splash may lie over it or hold
// the focus, so splashes give way while one is shown.
void HideSplashes() {
  for (wxWindow* other : wxTopLevelWindows) {
    auto* splash = dynamic_cast<wxTopLevelWindow*>(other);
    if (splash && splash->IsShown() && IsSplash(splash)) splash->Hide();
  }
}

// A splash stays above the windows that come up while it is shown, and above those shown just
// before it: a compositor stacks windows in the order of their first frames, and a splash, small
// and quickly drawn, may have its first before a window shown a moment earlier.
void KeepSplashesAbove(wxTopLevelWindow* shown) {
  for (wxWindow* other : wxTopLevelWindows) {
    auto* window = dynamic_cast<wxTopLevelWindow*>(other);
    if (!window || window == shown || !window->IsShown() || IsSplash(window) == IsSplash(shown))
      continue;
    if (IsSplash(shown))
      KeepSplashAbove(window, shown);
    else
      KeepSplashAbove(shown, window);
  }
}

}  // namespace

void BindTopLevelInput(wxTopLevelWindow* window, HWND hwnd, bool user_can_close,
                       std::function<HWND()> focused_control) {
  window->Bind(wxEVT_CLOSE_WINDOW, [window, hwnd, user_can_close](wxCloseEvent& event) {
    if (!event.CanVeto()) return event.Skip();
    event.Veto();
    if (user_can_close && !BlockedByMessageBox(window)) PostCloseRequest(hwnd);
  });
  window->Bind(wxEVT_ICONIZE, [hwnd](wxIconizeEvent& event) {
    MirrorIconic(hwnd, event.IsIconized());
    event.Skip();
  });
  window->Bind(wxEVT_CHAR_HOOK, [hwnd, focused_control](wxKeyEvent& event) {
    WPARAM key;
    switch (event.GetKeyCode()) {
      case WXK_ESCAPE:
        key = VK_ESCAPE;
        break;
      case WXK_RETURN:
      case WXK_NUMPAD_ENTER:
        key = VK_RETURN;
        break;
      default:
        return event.Skip();
    }
    HWND target = focused_control();
    PostKeyDown(target ? target : hwnd, key);
  });
}

void SyncTopLevel(wxTopLevelWindow* window, const WindowSnapshot& snapshot, unsigned changes) {
  const WindowState& s = snapshot.state;
  wxString title = wxString::FromUTF8(s.text);
  if (window->GetTitle() != title) window->SetTitle(title);
  if ((changes & ChangeBit(Change::kIcon)) && !s.icon_resource.empty())
    window->SetIcons(IconNamed(s.icon_resource));
  if (window->IsThisEnabled() != s.enabled) window->Enable(s.enabled);
  if (changes & ChangeBit(Change::kCentered)) CentreInWorkArea(window);
  if (!s.visible) {
    if (window->IsShown()) window->Hide();
    return;
  }
  if (!window->IsShown()) {
    if (IsSplash(window) && BlockedByMessageBox(window)) return;
    if (IsMessageBox(window)) HideSplashes();
    window->Show();
    KeepSplashesAbove(window);
  }
  if (s.iconic != window->IsIconized()) window->Iconize(s.iconic);
  if (changes & ChangeBit(Change::kForeground)) BringToFront(window);
}

bool MessageBoxShown() { return BlockedByMessageBox(nullptr); }

HWND FocusedControl(const std::map<HWND, wxWindow*>& controls) {
  wxWindow* focus = wxWindow::FindFocus();
  for (const auto& [hwnd, control] : controls)
    if (control == focus || control->IsDescendant(focus)) return hwnd;
  return nullptr;
}

}  // namespace ui::wx
