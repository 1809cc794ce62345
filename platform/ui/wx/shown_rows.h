// The cells a list view shows, for the rows on its screen. A paint draws these copies rather
// than the model, so the display knows what is on screen: when the model changes, only the rows
// on screen whose text differs from what they show are taken in and redrawn.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace ui::wx {

using RowCells = std::vector<std::string>;

// Rows first to last, both included.
struct RowRun {
  std::size_t first;
  std::size_t last;
  bool operator==(const RowRun&) const = default;
};

class ShownRows {
 public:
  // The row as shown; null when it has not been shown since it was last forgotten.
  const RowCells* Find(std::size_t row) const;
  // Records the cells a paint of a row not yet known draws.
  const RowCells& Show(std::size_t row, RowCells cells);
  // Takes in the model's rows from `first` on, those now on screen, and forgets every other
  // row. Returns the runs of rows whose text differs from what they showed (or that were not
  // known), which the caller redraws.
  std::vector<RowRun> Update(std::size_t first, std::vector<RowCells> rows);
  // After the list was redrawn whole (rows added or removed, columns replaced).
  void Forget() { rows_.clear(); }

 private:
  std::map<std::size_t, RowCells> rows_;
};

}  // namespace ui::wx
