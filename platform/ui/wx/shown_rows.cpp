#include "platform/ui/wx/shown_rows.h"

namespace ui::wx {

const RowCells* ShownRows::Find(std::size_t row) const {
  auto it = rows_.find(row);
  return it != rows_.end() ? &it->second : nullptr;
}

const RowCells& ShownRows::Show(std::size_t row, RowCells cells) {
  return rows_[row] = std::move(cells);
}

std::vector<RowRun> ShownRows::Update(std::size_t first, std::vector<RowCells> rows) {
  std::map<std::size_t, RowCells> shown;
  std::vector<RowRun> redraw;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::size_t row = first + i;
    auto it = rows_.find(row);
    if (it == rows_.end() || it->second != rows[i]) {
      if (!redraw.empty() && redraw.back().last + 1 == row)
        redraw.back().last = row;
      else
        redraw.push_back({row, row});
    }
    shown.emplace_hint(shown.end(), row, std::move(rows[i]));
  }
  rows_ = std::move(shown);
  return redraw;
}

}  // namespace ui::wx
