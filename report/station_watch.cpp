#include "report/station_watch.h"

#include <algorithm>

#include "platform/escaped_text.h"
#include "platform/ui/framework.h"
#include "report/census_text.h"
#include "report/station_columns.h"
#include "res/resource.h"

namespace {

CString Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

bool IsStationUp(const STATION_STATE& station, std::uint64_t now_ms) {
  return station.live || now_ms < station.heard_ms + STATION_DOWN_AFTER_MS;
}

std::string StationName(const STATION_STATE& station) {
  std::string_view name = station.name;
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  return EscapeText(name);
}

std::string StationAddress(const STATION_STATE& station) {
  return station.address ? CensusAddressText(station.address) : std::string();
}

void CStationWatch::OnListDue(HWND list, std::uint64_t now_ms) {
  // One list is followed; another is taken up only once it is gone.
  if (list != m_hList) {
    if (m_hList && IsWindow(m_hList)) return;
    MutexLock lock(m_mutex);
    m_stations.clear();
  }
  std::vector<std::pair<STATION_STATE, STATION_CHANGE>> changes;
  bool taken = false;
  ui::ReadList(list,
               [&](const std::vector<std::string>& headers,
                   const std::vector<std::vector<std::string>>& rows,
                   const std::vector<std::uint64_t>& written_ms, const std::vector<LPARAM>& data) {
                 taken = TakeRows(headers, rows, written_ms, data, now_ms, &changes);
               });
  if (!taken) return;
  m_hList = list;
  for (const auto& [station, change] : changes) OnStationChange(station, change);
}

bool CStationWatch::TakeRows(const std::vector<std::string>& headers,
                             const std::vector<std::vector<std::string>>& rows,
                             const std::vector<std::uint64_t>& written_ms,
                             const std::vector<LPARAM>& data, std::uint64_t now_ms,
                             std::vector<std::pair<STATION_STATE, STATION_CHANGE>>* changes) {
  if (!IsStationList(headers)) return false;
  const CString local = Loaded(IDS_STATUS_LOCAL), active = Loaded(IDS_STATUS_ACTIVE);

  MutexLock lock(m_mutex);
  m_statuses = {local.str(), active.str(), Loaded(IDS_STATUS_INACTIVE).str()};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& cells = rows[i];
    const STATION_ROW values = ReadStationRow(cells);
    STATION_STATE now{StationCell(cells, COL_ADAPTER), StationCell(cells, COL_NAME),
                      StationCell(cells, COL_NODE), StationCell(cells, COL_STATUS)};
    now.minutes = values.minutes;
    now.error_rate = values.error_rate;
    now.live = now.status == local.str() || now.status == active.str();
    // The monitor keeps the address of the row's last datagram as its item data.
    now.address = static_cast<std::uint32_t>(data[i]);
    // The list's own record of the row's last datagram; a row never so written (not the
    // monitor's) counts as heard when it appears.
    const std::uint64_t written = written_ms[i];
    // Rows keep their places; a row that names another station holds a new one (the list took
    // an old row's place for it).
    if (i >= m_stations.size() || m_stations[i].lana != now.lana ||
        m_stations[i].node != now.node) {
      now.heard_ms = written ? written : now_ms;
      now.up = true;
      changes->emplace_back(now, STATION_CHANGE::FIRST_HEARD);
      if (i >= m_stations.size())
        m_stations.push_back(std::move(now));
      else
        m_stations[i] = std::move(now);
      continue;
    }
    STATION_STATE& was = m_stations[i];
    now.heard_ms = std::max(written, was.heard_ms);
    now.up = IsStationUp(now, now_ms);
    if (now.up != was.up)
      changes->emplace_back(now, now.up ? STATION_CHANGE::BACK : STATION_CHANGE::DOWN);
    if (was.address && now.address && now.address != was.address)
      changes->emplace_back(now, STATION_CHANGE::NEW_ADDRESS);
    was = std::move(now);
  }
  m_stations.resize(rows.size());
  return true;
}

void CStationWatch::ReadStations(
    const std::function<void(const std::vector<STATION_STATE>&, const std::vector<std::string>&)>&
        fn) const {
  MutexLock lock(m_mutex);
  fn(m_stations, m_statuses);
}
