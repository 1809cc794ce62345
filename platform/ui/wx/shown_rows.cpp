#include "platform/ui/wx/shown_rows.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace ui::wx {

const RowCells* ShownRows::Find(std::size_t row) const {
  auto it = rows_.find(row);
  return it != rows_.end() ? &it->second : nullptr;
}

const RowCells& ShownRows::Show(std::size_t row, RowCells cells) {
  return rows_[row] = std::move(cells);
}

namespace {

// The columns of `now` that differ from `was`, a cell missing from one of them counting as
// differing; nullopt when none does.
std::optional<std::pair<std::size_t, std::size_t>> DifferingColumns(const RowCells& was,
                                                                    const RowCells& now) {
  std::optional<std::pair<std::size_t, std::size_t>> columns;
  for (std::size_t c = 0; c < std::max(was.size(), now.size()); ++c) {
    if (c < was.size() && c < now.size() && was[c] == now[c]) continue;
    if (!columns) columns.emplace(c, c);
    columns->second = c;
  }
  return columns;
}

}  // namespace

std::vector<ChangedCells> ShownRows::Update(std::size_t first, std::vector<RowCells> rows) {
  std::map<std::size_t, RowCells> shown;
  std::vector<ChangedCells> redraw;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::size_t row = first + i;
    auto it = rows_.find(row);
    if (it == rows_.end())
      redraw.push_back({row, 0, ChangedCells::kRowEnd});
    else if (auto columns = DifferingColumns(it->second, rows[i]))
      redraw.push_back({row, columns->first, columns->second});
    shown.emplace_hint(shown.end(), row, std::move(rows[i]));
  }
  rows_ = std::move(shown);
  return redraw;
}

}  // namespace ui::wx
