#include "report/station_log.h"

#include "platform/log/log_line.h"

void CStationLog::OnListDue(HWND list, std::uint64_t now_ms) {
  CStationWatch::OnListDue(list, now_ms);
  m_census.Poll(now_ms);
}

void CStationLog::OnStationChange(const STATION_STATE& station, STATION_CHANGE change) {
  const char* what = change == STATION_CHANGE::FIRST_HEARD ? "first heard"
                     : change == STATION_CHANGE::DOWN      ? "down"
                                                           : "back";
  // A station gone is what an operator watches for; its coming and return are notices.
  const auto priority =
      change == STATION_CHANGE::DOWN ? logging::Priority::kWarning : logging::Priority::kNotice;
  const std::string name = StationName(station);
  logging::WriteLine(priority,
                     std::string("station ") + what + ": LANA " + station.lana + ", " + name +
                         ", node " + station.node,
                     {{"PELLORIN_STATION", name},
                      {"PELLORIN_LANA", station.lana},
                      {"PELLORIN_NODE", station.node}});
}
