// The cells a list view shows, for the rows on its screen. A paint draws these copies rather
// than the model, so the display knows what is on screen: when the model changes, only the cells
// on screen whose text differs from what they show are taken in and redrawn.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace ui::wx {

using RowCells = std::vector<std::string>;

// The cells of one row that differ from what it shows, columns first to last, both included.
// A row not shown before is redrawn whole: last is kRowEnd.
struct ChangedCells {
  static constexpr std::size_t kRowEnd = static_cast<std::size_t>(-1);
  std::size_t row;
  std::size_t first;
  std::size_t last;
  bool operator==(const ChangedCells&) const = default;
};

class ShownRows {
 public:
  // The row as shown; null when it has not been shown since it was last forgotten.
  const RowCells* Find(std::size_t row) const;
  // Records the cells a paint of a row not yet known draws.
  const RowCells& Show(std::size_t row, RowCells cells);
  // Takes in the model's rows from `first` on, those now on screen, and forgets every other
  // row. Returns, row by row, the cells whose text differs from what they showed (every cell of
  // a row not known), which the caller redraws.
  std::vector<ChangedCells> Update(std::size_t first, std::vector<RowCells> rows);
  // After the list was redrawn whole (rows added or removed, columns replaced).
  void Forget() { rows_.clear(); }

 private:
  std::map<std::size_t, RowCells> rows_;
};

}  // namespace ui::wx
