#include "report/station_columns.h"

#include <charconv>

#include "platform/hex_text.h"
#include "platform/netbios/lana_text.h"
#include "platform/ui/framework.h"
#include "res/resource.h"

namespace {

// `text` whole as a number in `base`, within T's range.
template <typename T>
bool ReadNumber(std::string_view text, int base, T* value) {
  T parsed{};
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, parsed, base);
  if (error != std::errc() || stop != end) return false;
  *value = parsed;
  return true;
}

bool ReadHex(std::string_view text, UCHAR* bytes, std::size_t count) {
  if (text.size() != 2 * count) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (!ReadNumber(text.substr(2 * i, 2), 16, &bytes[i])) return false;
  return true;
}

std::string AdapterText(const STATION_ROW& row) { return LanaText(row.lana); }
void ReadLana(std::string_view text, STATION_ROW* row) {
  UCHAR lana;
  if (ReadHex(text, &lana, 1)) row->lana = lana;
}

std::string NameText(const STATION_ROW& row) { return row.name; }
void ReadName(std::string_view text, STATION_ROW* row) { row->name = text; }

std::string NodeText(const STATION_ROW& row) { return HexText(row.node); }
void ReadNode(std::string_view text, STATION_ROW* row) {
  std::array<UCHAR, 6> node;
  if (ReadHex(text, node.data(), node.size())) row->node = node;
}

std::string MinutesText(const STATION_ROW& row) { return std::to_string(row.minutes); }
void ReadMinutes(std::string_view text, STATION_ROW* row) { ReadNumber(text, 10, &row->minutes); }

std::string StatusText(const STATION_ROW& row) { return row.status; }
void ReadStatus(std::string_view text, STATION_ROW* row) { row->status = text; }

// The error rate in percent, with its sign: "3%".
std::string ErrorText(const STATION_ROW& row) { return std::to_string(row.error_rate) + "%"; }
void ReadError(std::string_view text, STATION_ROW* row) {
  if (text.ends_with('%')) ReadNumber(text.substr(0, text.size() - 1), 10, &row->error_rate);
}

}  // namespace

constexpr std::array<STATION_COLUMN_SPEC, STATION_COLUMN_COUNT> STATION_COLUMNS = {{
    {COL_ADAPTER, IDS_COLUMN_ADAPTER, 30, LVCFMT_LEFT, AdapterText, ReadLana},
    {COL_NAME, IDS_COLUMN_NAME, 100, LVCFMT_LEFT, NameText, ReadName},
    {COL_NODE, IDS_COLUMN_NODE, 100, LVCFMT_LEFT, NodeText, ReadNode},
    {COL_MINUTES, IDS_COLUMN_MINUTES, 50, LVCFMT_LEFT, MinutesText, ReadMinutes},
    {COL_STATUS, IDS_COLUMN_STATUS, 50, LVCFMT_LEFT, StatusText, ReadStatus},
    {COL_ERROR, IDS_COLUMN_ERROR, 50, LVCFMT_LEFT, ErrorText, ReadError},
}};

static_assert(
    [] {
      for (int i = 0; i < STATION_COLUMN_COUNT; ++i)
        if (STATION_COLUMNS[i].id != i) return false;
      return true;
    }(),
    "a column's id is its place in the table");

std::string StationCellText(STATION_COLUMN column, const STATION_ROW& row) {
  return STATION_COLUMNS[column].text(row);
}

const std::string& StationCell(const std::vector<std::string>& cells, STATION_COLUMN column) {
  static const std::string empty;
  return column < static_cast<int>(cells.size()) ? cells[column] : empty;
}

STATION_ROW ReadStationRow(const std::vector<std::string>& cells) {
  STATION_ROW row;
  for (const STATION_COLUMN_SPEC& column : STATION_COLUMNS)
    column.read(StationCell(cells, column.id), &row);
  return row;
}

bool IsStationList(const std::vector<std::string>& headers) {
  if (headers.size() < STATION_COLUMNS.size()) return false;
  for (const STATION_COLUMN_SPEC& column : STATION_COLUMNS) {
    CString header;
    header.LoadString(column.header_id);
    if (headers[column.id] != header.str()) return false;
  }
  return true;
}
