/*
 * Implements the shared test fixtures: a constant resource table, a window of the calling thread
 * that records each message before default handling, and a queue drain built on non-blocking
 * removal.
 */
#include "tests/unit/platform/ui/test_windows.h"

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window.h"

namespace {

// An XPM image. Its header line gives width, height, colour count and characters per pixel, so the
// 40 and 20 must match the ROW width and the number of ROW entries.
const char* const kGoXpm[] = {"40 20 1 1", ". c #808080",
#define ROW "........................................"
                              ROW,         ROW,           ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW,
                              ROW,         ROW,           ROW, ROW, ROW, ROW, ROW, ROW, ROW, ROW};
#undef ROW

// Strings, the dialog template, an empty third part, and then bitmaps. Both bitmap names share one
// image.
const ui::ResourceTable kResources = {
    {{7, "Seven"}},
    {{kTestDialog,
      "Test dialog",
      WS_POPUP | WS_CAPTION | WS_VISIBLE,
      0,
      100,
      80,
      "MS Sans Serif",
      8,
      {
          ui::DialogItem{kTestButton, ui::ControlClass::kButton, "GO", 10, 10, 30, 12,
                         WS_VISIBLE | WS_TABSTOP},
          ui::DialogItem{kTestList, ui::ControlClass::kListView, "", 10, 30, 80, 40,
                         WS_VISIBLE | WS_TABSTOP | LVS_REPORT},
          ui::DialogItem{-1, ui::ControlClass::kStatic, "label", 50, 10, 40, 10, WS_VISIBLE},
      }}},
    {},
    {{"GOU", kGoXpm}, {"GOD", kGoXpm}},
};

}  // namespace

RecordingWnd::RecordingWnd() {
  ui::WindowState state;
  state.kind = ui::WindowKind::kStatic;
  state.wnd = this;
  m_hWnd = ui::CreateWindowState(std::move(state));
}

RecordingWnd::~RecordingWnd() {
  if (m_hWnd) ::DestroyWindow(m_hWnd);
}

LRESULT RecordingWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The message is recorded before it is forwarded, so it appears in received even if the default
  // handling ignores it.
  received.push_back(MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}});
  return CWnd::WindowProc(message, wParam, lParam);
}

const ui::ResourceTable& TestResources() { return kResources; }

// Each PM_REMOVE peek takes one message, and the loop ends at the first empty peek, so it never
// waits.
std::vector<MSG> DrainQueue() {
  std::vector<MSG> messages;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) messages.push_back(msg);
  return messages;
}
