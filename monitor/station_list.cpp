// The station list: the list control is the only store of the stations heard. A datagram finds
// its row through the index of LANA and node address, which holds row numbers only.
#include <cstring>
#include <initializer_list>
#include <string>

#include "monitor/monitor_dlg.h"
#include "report/program_counters.h"
#include "report/station_columns.h"
#include "res/resource.h"

namespace {

// Bytes of a name up to its first zero byte, at most `limit` of them.
std::string NameText(const UCHAR* name, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && name[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(name), n);
}

std::string CutTo14(const std::string& text) { return text.substr(0, 14); }

// Writes the cells of `columns` from the row's values.
void WriteCells(CListCtrl& list, int row, const STATION_ROW& values,
                std::initializer_list<STATION_COLUMN> columns) {
  for (STATION_COLUMN column : columns)
    list.SetItem(row, column, LVIF_TEXT, StationCellText(column, values).c_str(), 0, 0, 0, 0);
}

}  // namespace

void CMonitorDlg::CreateStationColumns() {
  for (const STATION_COLUMN_SPEC& column : STATION_COLUMNS) {
    CString header;
    header.LoadString(column.header_id);
    m_StationList.InsertColumn(column.id, header, column.format, column.width);
  }
}

void CMonitorDlg::ShowStationDatagram(const LANA_NODE* node, const STATUS_DGRAM& dgram,
                                      std::uint32_t sender_address) {
  const UCHAR* a = dgram.node_address;
  // Only this station sends its own node address on this LANA, and exactly what it sends:
  // another host's datagram that claims the address must not take over the "Local" row.
  if (std::memcmp(a, node->send_dgram.node_address, sizeof dgram.node_address) == 0 &&
      std::memcmp(&dgram, &node->send_dgram, sizeof dgram) != 0) {
    CountProgramDrop(node->lana_num, PROGRAM_DROP::FORGED_OWN_NODE);
    return;
  }

  STATION_ROW values;
  values.lana = node->lana_num;
  std::memcpy(values.node.data(), a, values.node.size());
  values.minutes = GetMinutesRunning(dgram);
  values.error_rate = dgram.error_rate;

  int row = m_StationIndex.Find(node->lana_num, a);
  if (row >= 0) {
    const std::string localName = NameText(node->send_dgram.station_name, NCBNAMSZ);
    const bool local =
        CutTo14(m_StationList.GetItemText(row, COL_NAME).str()) == CutTo14(localName);
    CString status;
    status.LoadString(local ? IDS_STATUS_LOCAL : IDS_STATUS_ACTIVE);
    values.status = status.str();
    WriteCells(m_StationList, row, values, {COL_MINUTES, COL_ERROR, COL_STATUS});
    m_StationList.SetItemData(row, sender_address);
    // Heard even when every text stays as it was: a steady "Active" row shows a datagram too.
    m_StationList.SetItemWritten(row);
    m_StationIndex.Heard(row);
    return;
  }

  // A new station: appended while the list has room, else in the place of the row that has
  // been "Inactive" longest; with no such row (every row live) it is not shown. Its status
  // stays empty until its next datagram.
  values.name = NameText(dgram.station_name, 15);
  row = m_StationList.GetItemCount();
  if (row < CStationIndex::MAX_ROWS) {
    const std::string lana = StationCellText(COL_ADAPTER, values);
    if (m_StationList.InsertItem(LVIF_TEXT, row, lana.c_str(), 0, 0, 0, 0) < 0) return;
  } else {
    row = m_StationIndex.LongestInactive();
    if (row < 0) return;
    WriteCells(m_StationList, row, values, {COL_ADAPTER, COL_STATUS});
  }
  WriteCells(m_StationList, row, values, {COL_NAME, COL_NODE, COL_MINUTES, COL_ERROR});
  m_StationList.SetItemData(row, sender_address);
  m_StationList.SetItemWritten(row);
  m_StationIndex.Place(row, node->lana_num, a);
}

void CMonitorDlg::AgeStationList() {
  CString local, inactive;
  local.LoadString(IDS_STATUS_LOCAL);
  inactive.LoadString(IDS_STATUS_INACTIVE);
  int count = m_StationList.GetItemCount();
  for (int row = 0; row < count; ++row) {
    if (m_StationList.GetItemText(row, COL_STATUS) == local) continue;
    m_StationList.SetItem(row, COL_STATUS, LVIF_TEXT, inactive, 0, 0, 0, 0);
    m_StationIndex.Aged(row);
  }
}
