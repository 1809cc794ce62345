// The station list's columns, written down once: the monitor makes the list's headers and writes
// its cells from this table, and report/ reads the rows back through it. The list control is the
// store of the texts; a column's id is its index in the list.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base_types.h"

enum STATION_COLUMN : int {
  COL_ADAPTER,
  COL_NAME,
  COL_NODE,
  COL_MINUTES,
  COL_STATUS,
  COL_ERROR,
  STATION_COLUMN_COUNT
};

// What one row of the list shows, as values; its cells are their texts.
struct STATION_ROW {
  UCHAR lana = 0;
  std::string name;  // the station's name up to its first zero byte, at most 15 bytes
  std::array<UCHAR, 6> node{};
  WORD minutes = 0;      // how long the station's adapter statistics have run
  std::string status;    // "Local", "Active", "Inactive" (the string table's), or empty
  UCHAR error_rate = 0;  // percent
};

struct STATION_COLUMN_SPEC {
  STATION_COLUMN id;
  UINT header_id;  // the header's string resource
  int width;       // pixels
  int format;      // the header's and cells' alignment, LVCFMT_*
  std::string (*text)(const STATION_ROW& row);
  // The value back from the cell's text; a text the column never writes leaves it as it was.
  void (*read)(std::string_view text, STATION_ROW* row);
};

extern const std::array<STATION_COLUMN_SPEC, STATION_COLUMN_COUNT> STATION_COLUMNS;

std::string StationCellText(STATION_COLUMN column, const STATION_ROW& row);
// A row's cell of `column`; empty when the row has no such cell.
const std::string& StationCell(const std::vector<std::string>& cells, STATION_COLUMN column);
// A row's cells back as values.
STATION_ROW ReadStationRow(const std::vector<std::string>& cells);
// Whether a list with these headers is the station list: the table's headers, in its order.
bool IsStationList(const std::vector<std::string>& headers);
