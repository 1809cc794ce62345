// The station list's columns: every cell's text reads back as the value it was written from, at
// the ends of each value's range, and a text the column never writes changes no value.
#include "report/station_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/resources.h"
#include "res/resource.h"

namespace {

auto Fields(const STATION_ROW& row) {
  return std::tie(row.lana, row.name, row.node, row.minutes, row.status, row.error_rate);
}

std::vector<std::string> Cells(const STATION_ROW& row) {
  std::vector<std::string> cells;
  for (const STATION_COLUMN_SPEC& column : STATION_COLUMNS) cells.push_back(column.text(row));
  return cells;
}

TEST(StationColumns, CellsReadBackAsTheirValues) {
  const STATION_ROW low{0, "", {}, 0, "", 0};
  const STATION_ROW high{0xFE,  "EVIL\\n  name %", {0xFF, 0x60, 0x8C, 0x12, 0xAB, 0x0F},
                         65535, "Inactive",        255};
  EXPECT_EQ(Cells(low), (std::vector<std::string>{"00", "", "000000000000", "0", "", "0%"}));
  EXPECT_EQ(Cells(high), (std::vector<std::string>{"FE", "EVIL\\n  name %", "FF608C12AB0F", "65535",
                                                   "Inactive", "255%"}));
  for (const STATION_ROW& row : {low, high}) {
    const STATION_ROW back = ReadStationRow(Cells(row));
    EXPECT_EQ(Fields(back), Fields(row));
  }
}

// A row whose texts are not the list's (another list's, or cut short) must not turn into
// figures: a cell that does not read leaves its value as it was.
TEST(StationColumns, ATextTheColumnNeverWritesChangesNothing) {
  const struct {
    STATION_COLUMN column;
    std::vector<const char*> texts;
  } cases[] = {
      {COL_ADAPTER, {"", "1", "100", "G0", "-1", " 1"}},
      {COL_NODE, {"", "02000000000", "0200000000001", "02000000000G", "+2000000000A"}},
      {COL_MINUTES, {"", "-1", "65536", "12x", " 12", "+1", "1.5"}},
      {COL_ERROR, {"", "3", "256%", "%", "3%%", "-1%", " 3%", "3 %"}},
  };
  const STATION_ROW was{0x12, "ALDER", {2, 0, 0, 0, 0, 0xA1}, 345, "Active", 6};
  for (const auto& c : cases) {
    for (const char* text : c.texts) {
      STATION_ROW row = was;
      STATION_COLUMNS[c.column].read(text, &row);
      EXPECT_EQ(Fields(row), Fields(was)) << "column " << c.column << " text \"" << text << '"';
    }
  }
  // Cells the row lacks read as empty.
  EXPECT_EQ(Fields(ReadStationRow({"0A", "BIRCH"})),
            Fields(STATION_ROW{0x0A, "BIRCH", {}, 0, "", 0}));
}

TEST(StationColumns, TheStationListIsKnownByItsHeadersInOrder) {
  ui::SetResources(&PellorinResources());
  std::vector<std::string> headers = {"#A",     "Name",  "Node Address", "Minutes Running",
                                      "Status", "Error", "Extra"};
  EXPECT_TRUE(IsStationList(headers));
  headers.pop_back();
  EXPECT_TRUE(IsStationList(headers));
  std::swap(headers[3], headers[5]);
  EXPECT_FALSE(IsStationList(headers));
  headers.pop_back();
  EXPECT_FALSE(IsStationList(headers));
  EXPECT_FALSE(IsStationList({}));
}

}  // namespace
