// The station list: the list control is the only store of the stations heard. A datagram finds
// its row through the index of LANA and node address, which holds row numbers only.
#include <cstring>
#include <string>

#include "monitor/monitor_dlg.h"
#include "report/program_counters.h"
#include "res/resource.h"

namespace {

struct COLUMN_SPEC {
  UINT header_id;
  int width;
};

constexpr COLUMN_SPEC COLUMNS[] = {
    {IDS_COLUMN_ADAPTER, 30}, {IDS_COLUMN_NAME, 100},  {IDS_COLUMN_NODE, 100},
    {IDS_COLUMN_MINUTES, 50}, {IDS_COLUMN_STATUS, 50}, {IDS_COLUMN_ERROR, 50},
};

enum COLUMN {
  COL_ADAPTER = 0,
  COL_NAME = 1,
  COL_NODE = 2,
  COL_MINUTES = 3,
  COL_STATUS = 4,
  COL_ERROR = 5
};

// Bytes of a name up to its first zero byte, at most `limit` of them.
CString NameText(const UCHAR* name, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && name[n] != 0) ++n;
  return CString(reinterpret_cast<const char*>(name), static_cast<int>(n));
}

CString CutTo14(const CString& text) { return text.GetLength() > 14 ? text.Left(14) : text; }

}  // namespace

void CMonitorDlg::CreateStationColumns() {
  for (int col = 0; col < static_cast<int>(std::size(COLUMNS)); ++col) {
    CString header;
    header.LoadString(COLUMNS[col].header_id);
    m_StationList.InsertColumn(col, header, LVCFMT_LEFT, COLUMNS[col].width);
  }
}

void CMonitorDlg::ShowStationDatagram(const LANA_NODE* node, const STATUS_DGRAM& dgram,
                                      std::uint32_t sender_address) {
  const UCHAR* a = dgram.node_address;
  // Only this station sends its own node address on this LANA, and exactly what it sends:
  // another host's datagram that claims the address must not take over the "Local" row.
  if (std::memcmp(a, node->send_dgram.node_address, sizeof dgram.node_address) == 0 &&
      std::memcmp(&dgram, &node->send_dgram, sizeof dgram) != 0) {
    CountProgramDrop(node->lana_num, ProgramDrop::kForgedOwnNode);
    return;
  }

  CString lanaText, nodeText, minutesText, errorText;
  lanaText.Format("%02X", node->lana_num);
  nodeText.Format("%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  minutesText.Format("%d", GetMinutesRunning(dgram));
  errorText.Format("%d%%", dgram.error_rate);

  int row = m_StationIndex.Find(node->lana_num, a);
  if (row >= 0) {
    m_StationList.SetItem(row, COL_MINUTES, LVIF_TEXT, minutesText, 0, 0, 0, 0);
    m_StationList.SetItem(row, COL_ERROR, LVIF_TEXT, errorText, 0, 0, 0, 0);
    CString localName = NameText(node->send_dgram.station_name, NCBNAMSZ);
    CString status;
    bool local = CutTo14(m_StationList.GetItemText(row, COL_NAME)) == CutTo14(localName);
    status.LoadString(local ? IDS_STATUS_LOCAL : IDS_STATUS_ACTIVE);
    m_StationList.SetItem(row, COL_STATUS, LVIF_TEXT, status, 0, 0, 0, 0);
    m_StationList.SetItemData(row, sender_address);
    // Heard even when every text stays as it was: a steady "Active" row shows a datagram too.
    m_StationList.SetItemWritten(row);
    m_StationIndex.Heard(row);
    return;
  }

  // A new station: appended while the list has room, else in the place of the row that has
  // been "Inactive" longest; with no such row (every row live) it is not shown.
  row = m_StationList.GetItemCount();
  if (row < CStationIndex::MAX_ROWS) {
    if (m_StationList.InsertItem(LVIF_TEXT, row, lanaText, 0, 0, 0, 0) < 0) return;
  } else {
    row = m_StationIndex.LongestInactive();
    if (row < 0) return;
    m_StationList.SetItem(row, COL_ADAPTER, LVIF_TEXT, lanaText, 0, 0, 0, 0);
    m_StationList.SetItem(row, COL_STATUS, LVIF_TEXT, "", 0, 0, 0, 0);
  }
  m_StationList.SetItem(row, COL_NAME, LVIF_TEXT, NameText(dgram.station_name, 15), 0, 0, 0, 0);
  m_StationList.SetItem(row, COL_NODE, LVIF_TEXT, nodeText, 0, 0, 0, 0);
  m_StationList.SetItem(row, COL_MINUTES, LVIF_TEXT, minutesText, 0, 0, 0, 0);
  m_StationList.SetItem(row, COL_ERROR, LVIF_TEXT, errorText, 0, 0, 0, 0);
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
