#include "platform/ui/wx/report_rows_painter.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

#include "platform/ui/wx/cell_text.h"

namespace ui::wx {
namespace {

// The list's own layout on GTK: text starts 2 px into a row, and each column keeps 8 px of its
// width clear of text.
constexpr int kRowMargin = 2;
constexpr int kColumnGap = 8;

// Texts measured for one font; beyond this many (a list of ever-new texts) they are measured
// afresh.
constexpr std::size_t kMeasuredTexts = 4096;

}  // namespace

wxWindow* RowsWindowOf(wxListCtrl& list) {
  for (wxWindow* child : list.GetChildren())
    if (static_cast<void*>(child) == static_cast<void*>(list.m_mainWin)) return child;
  return nullptr;
}

wxRect RowRect(const wxListCtrl& list, long row) {
  // The list gives rows in its own area, below its header; in the rows window the top row on
  // screen starts at the top (the list scrolls by whole rows).
  wxRect rect, top;
  if (!list.GetItemRect(row, rect) || !list.GetItemRect(std::max(list.GetTopItem(), 0L), top))
    return wxRect();
  rect.y -= top.y;
  return rect;
}

const ReportRowsPainter::Fitted& ReportRowsPainter::Fit(wxDC& dc, const wxString& text, int room) {
  auto key = std::make_pair(room, text);
  auto it = fitted_.find(key);
  if (it != fitted_.end()) return it->second;
  if (fitted_.size() >= kMeasuredTexts) fitted_.clear();
  Fitted fitted{text, dc.GetTextExtent(text)};
  if (fitted.size.x > room) {
    fitted.text = wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, room);
    fitted.size = dc.GetTextExtent(fitted.text);
  }
  return fitted_.emplace(std::move(key), std::move(fitted)).first->second;
}

void ReportRowsPainter::Paint(wxListCtrl& list, wxWindow& rows, const CellsOf& cells) {
  wxPaintDC dc(&rows);
  const long count = list.GetItemCount();
  if (count <= 0) return;
  if (!font_.IsSameAs(list.GetFont())) {
    font_ = list.GetFont();
    fitted_.clear();
  }
  dc.SetFont(font_);
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  const wxRegion& update = rows.GetUpdateRegion();
  const bool focused = list.HasFocus();
  const long current = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  const long top = std::max(list.GetTopItem(), 0L);
  const long bottom = std::min(count - 1, top + list.GetCountPerPage());
  const int columns = list.GetColumnCount();
  std::vector<wxListColumnFormat> formats;
  for (int column = 0; column < columns; ++column) {
    wxListItem item;
    list.GetColumn(column, item);
    formats.push_back(item.GetAlign());
  }
  for (long row = top; row <= bottom; ++row) {
    const wxRect line = RowRect(list, row);
    if (line.IsEmpty() || update.Contains(line) == wxOutRegion) continue;
    if (list.GetItemState(row, wxLIST_STATE_SELECTED)) {
      int flags = wxCONTROL_SELECTED;
      if (focused) flags |= wxCONTROL_FOCUSED;
      if (row == current) flags |= wxCONTROL_CURRENT;
      wxRendererNative::Get().DrawItemSelectionRect(&rows, dc, line, flags);
      dc.SetTextForeground(wxSystemSettings::GetColour(
          focused ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_LISTBOXHIGHLIGHTTEXT));
    } else {
      dc.SetTextForeground(list.GetForegroundColour());
    }
    const RowCells& texts = cells(static_cast<std::size_t>(row));
    const int middle = line.y + line.height / 2;
    int x = line.x + kRowMargin;
    for (int column = 0; column < columns; ++column) {
      const int left = x;
      const int room = list.GetColumnWidth(column) - kColumnGap;
      x += list.GetColumnWidth(column);
      auto c = static_cast<std::size_t>(column);
      if (room <= 0 || c >= texts.size() || texts[c].empty()) continue;
      if (update.Contains(wxRect(left, line.y, room, line.height)) == wxOutRegion) continue;
      const Fitted& fitted = Fit(dc, wxString::FromUTF8(VisibleCellText(texts[c])), room);
      const int y = middle - (fitted.size.y + 1) / 2;
      int at = left;
      if (fitted.size.x <= room) {
        if (formats[c] == wxLIST_FORMAT_RIGHT) at += room - fitted.size.x;
        if (formats[c] == wxLIST_FORMAT_CENTRE) at += (room - fitted.size.x) / 2;
      }
      // Straight to the graphics context where there is one: the DC's own DrawText measures the
      // text again for its bounding box.
      if (gc)
        gc->DrawText(fitted.text, at, y);
      else
        dc.DrawText(fitted.text, at, y);
    }
  }
  if (current >= top && current <= bottom) {
    const wxRect line = RowRect(list, current);
    const int flags =
        list.GetItemState(current, wxLIST_STATE_SELECTED) ? int{wxCONTROL_SELECTED} : 0;
    if (update.Contains(line) != wxOutRegion)
      wxRendererNative::Get().DrawFocusRect(&rows, dc, line, flags);
  }
}

}  // namespace ui::wx
