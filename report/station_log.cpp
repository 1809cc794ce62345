#include "report/station_log.h"

#include <cstdio>

void CStationLog::OnListDue(HWND list, std::uint64_t now_ms) {
  CStationWatch::OnListDue(list, now_ms);
  m_census.Poll(now_ms);
}

void CStationLog::OnStationChange(const STATION_STATE& station, STATION_CHANGE change) {
  const char* what = change == STATION_CHANGE::FIRST_HEARD ? "first heard"
                     : change == STATION_CHANGE::DOWN      ? "down"
                                                           : "back";
  std::fprintf(stderr, "station %s: LANA %s, %s, node %s\n", what, station.lana.c_str(),
               StationName(station).c_str(), station.node.c_str());
}
