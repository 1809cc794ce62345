// A report list of the window model, shown as a virtual list: its rows and cells stay in the
// model and are read, under the model's lock, for the rows on screen. What those rows show is
// kept (shown_rows.h), so that a change redraws only the cells on screen whose text differs, and
// the rows are drawn from it (report_rows_painter.h).
#pragma once

#include <wx/listctrl.h>

#include <functional>
#include <vector>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/wx/report_rows_painter.h"
#include "platform/ui/wx/shown_rows.h"

namespace ui::wx {

class ReportListView : public wxListCtrl {
 public:
  ReportListView(wxWindow* parent, HWND hwnd, const wxPoint& position, const wxSize& size,
                 bool border);

  // Replaces the columns when they differ from those shown.
  void SetColumns(const std::vector<ListColumn>& columns, const std::vector<int>& widths);
  // The model's rows changed: shows their number, and redraws the cells on screen whose text
  // changed (every row when their number changed).
  void RowsChanged();
  // Pixels the list itself takes beside its columns: border and vertical scroll bar.
  int ChromeWidth() const;
  // Told each time the list took in the model's rows: the cells on screen whose text changed,
  // or, when the number of rows changed, none (every row may show another station).
  using RowsWatch =
      std::function<void(const std::vector<ChangedCells>& changed, bool count_changed)>;
  void WatchRows(RowsWatch watch) { watch_ = std::move(watch); }

 protected:
  wxString OnGetItemText(long item, long column) const override;

 private:
  // The model's rows first to last (not included); fewer when the model has fewer.
  std::vector<RowCells> ReadRows(std::size_t first, std::size_t last) const;
  std::size_t ReadRowCount() const;
  // The cells a row shows: as last shown, or read from the model when not known.
  const RowCells& ShownCells(std::size_t row) const;
  // Marks the changed cells of a row to be drawn again.
  void RefreshCells(const ChangedCells& cells);

  HWND hwnd_;
  wxWindow* rows_;           // the list's window below its header
  mutable ShownRows shown_;  // filled as the list paints rows not yet known
  ReportRowsPainter painter_;
  std::vector<ListColumn> columns_;
  std::vector<int> widths_;
  RowsWatch watch_;
};

}  // namespace ui::wx
