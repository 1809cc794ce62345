// Draws the rows of a report list in place of the list's own drawing. The look is the list's:
// the theme's selection and focus, each column's alignment, an ellipsis where a text does not
// fit. But only the cells that the paint's region touches are drawn, and each text is measured
// once: the list's own drawing measures every cell of every row it repaints, which was most of
// what a repaint cost.
#pragma once

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/listctrl.h>

#include <cstddef>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/ui/wx/shown_rows.h"

namespace ui::wx {

// The window of a report list that shows its rows (below the header); null if there is none.
wxWindow* RowsWindowOf(wxListCtrl& list);

// Where a row of `list` lies in its rows window.
wxRect RowRect(const wxListCtrl& list, long row);

class ReportRowsPainter {
 public:
  // The cells of a row, read when it is drawn.
  using CellsOf = std::function<const RowCells&(std::size_t row)>;

  // Paints the part of `rows` that needs it.
  void Paint(wxListCtrl& list, wxWindow& rows, const CellsOf& cells);

 private:
  // A cell's text as drawn in `room` pixels, cut with an ellipsis when it does not fit.
  struct Fitted {
    wxString text;
    wxSize size;
  };
  const Fitted& Fit(wxDC& dc, const wxString& text, int room);

  wxFont font_;
  std::map<std::pair<int, wxString>, Fitted> fitted_;  // by room and text, for font_
};

}  // namespace ui::wx
