// The station list as a log: one line on standard error per change a user cares about (a
// station first heard, down, back), with its LANA, name and node address; nothing per datagram.
// The headless display shows the list this way; under a service manager the lines go to its
// journal. The census of the LAN's other hosts is logged beside it (census_log.h), read as the
// list is.
#pragma once

#include "report/census_log.h"
#include "report/station_watch.h"

class CStationLog : public CStationWatch {
 public:
  void OnListDue(HWND list, std::uint64_t now_ms) override;

 protected:
  void OnStationChange(const STATION_STATE& station, STATION_CHANGE change) override;

 private:
  CCensusLog m_census;
};
