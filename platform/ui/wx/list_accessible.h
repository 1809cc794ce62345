// The station list as assistive technology reads it: a table whose columns carry the headers'
// texts and whose cells the rows' texts, the selected and focused row told as such. The list's
// rows window, which takes the focus, gives this table in place of the panel wx gives; the
// drawing knows nothing of it. Cell objects are made only when asked for, and a change of a
// cell's text is told only for those, once per batch the list takes in: the drawing's pace.
#pragma once

class wxWindow;

namespace ui::wx {

class ReportListView;

// From now on `rows`, the window of `list` that shows its rows, reads as the list's table.
void ExposeAsTable(ReportListView& list, wxWindow& rows);

}  // namespace ui::wx
