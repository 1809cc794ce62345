#include "platform/ui/wx/report_list_view.h"

#include <wx/settings.h>

#include <algorithm>

#include "platform/ui/wx/cell_text.h"
#include "platform/ui/wx/list_accessible.h"

namespace ui::wx {
namespace {

wxListColumnFormat FormatOf(int format) {
  switch (format & 3) {
    case 1:
      return wxLIST_FORMAT_RIGHT;
    case 2:
      return wxLIST_FORMAT_CENTRE;
    default:
      return wxLIST_FORMAT_LEFT;
  }
}

}  // namespace

ReportListView::ReportListView(wxWindow* parent, HWND hwnd, const wxPoint& position,
                               const wxSize& size, bool border)
    : wxListCtrl(parent, wxID_ANY, position, size,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL |
                     (border ? wxBORDER_SUNKEN : wxBORDER_NONE)),
      hwnd_(hwnd),
      rows_(RowsWindowOf(*this)) {
  if (rows_)
    rows_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      painter_.Paint(*this, *rows_,
                     [this](std::size_t row) -> const RowCells& { return ShownCells(row); });
    });
  if (rows_) ExposeAsTable(*this, *rows_);
}

int ReportListView::ChromeWidth() const {
  return (GetSize().x - GetClientSize().x) + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
}

void ReportListView::SetColumns(const std::vector<ListColumn>& columns,
                                const std::vector<int>& widths) {
  bool same = columns.size() == columns_.size() && widths == widths_;
  for (std::size_t i = 0; same && i < columns.size(); ++i)
    same = columns[i].header == columns_[i].header && columns[i].format == columns_[i].format;
  if (same) return;
  shown_.Forget();
  DeleteAllColumns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    AppendColumn(wxString::FromUTF8(columns[i].header), FormatOf(columns[i].format), widths[i]);
  columns_ = columns;
  widths_ = widths;
}

void ReportListView::RowsChanged() {
  std::size_t rows = ReadRowCount();
  if (static_cast<std::size_t>(GetItemCount()) != rows) {
    shown_.Forget();
    SetItemCount(static_cast<long>(rows));
    Refresh();
    if (watch_) watch_({}, true);
    return;
  }
  // The rows on screen, the last one perhaps in part.
  auto first = static_cast<std::size_t>(std::max(GetTopItem(), 0L));
  std::size_t last = std::min(rows, first + static_cast<std::size_t>(GetCountPerPage()) + 1);
  std::vector<ChangedCells> changed = shown_.Update(first, ReadRows(first, last));
  for (const ChangedCells& cells : changed) RefreshCells(cells);
  if (watch_) watch_(changed, false);
}

void ReportListView::RefreshCells(const ChangedCells& cells) {
  auto row = static_cast<long>(cells.row);
  if (!rows_) return RefreshItem(row);
  wxRect line = RowRect(*this, row);
  int left = line.x, right = line.GetRight() + 1;
  int x = line.x;
  for (std::size_t column = 0; column <= cells.last && column < columns_.size(); ++column) {
    if (column == cells.first) left = x;
    x += GetColumnWidth(static_cast<int>(column));
    if (column == cells.last) right = x;
  }
  rows_->RefreshRect(wxRect(left, line.y, right - left, line.height), false);
}

std::size_t ReportListView::ReadRowCount() const {
  MutexLock lock(WindowMutex());
  const WindowState* w = FindWindowState(hwnd_);
  return w ? w->rows.size() : 0;
}

std::vector<RowCells> ReportListView::ReadRows(std::size_t first, std::size_t last) const {
  std::vector<RowCells> rows;
  MutexLock lock(WindowMutex());
  const WindowState* w = FindWindowState(hwnd_);
  if (!w) return rows;
  for (std::size_t row = first; row < last && row < w->rows.size(); ++row)
    rows.push_back(w->rows[row]);
  return rows;
}

wxString ReportListView::OnGetItemText(long item, long column) const {
  if (item < 0 || column < 0) return wxString();
  const RowCells& cells = ShownCells(static_cast<std::size_t>(item));
  if (static_cast<std::size_t>(column) >= cells.size()) return wxString();
  return wxString::FromUTF8(VisibleCellText(cells[static_cast<std::size_t>(column)]));
}

const RowCells& ReportListView::ShownCells(std::size_t row) const {
  if (const RowCells* cells = shown_.Find(row)) return *cells;
  std::vector<RowCells> read = ReadRows(row, row + 1);
  return shown_.Show(row, read.empty() ? RowCells() : std::move(read[0]));
}

}  // namespace ui::wx
