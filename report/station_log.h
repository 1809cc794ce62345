// The station list as a log: one line on standard error per change a user cares about (a
// station first heard, down, back), with its LANA, name and node address; nothing per datagram.
// The headless display shows the list this way; under a service manager the lines go to its
// journal. The census of the LAN's other hosts is logged beside it on a tick of its own
// (census_keeper.h), window or not.
#pragma once

#include "report/station_watch.h"

class CStationLog : public CStationWatch {
 protected:
  void OnStationChange(const STATION_STATE& station, STATION_CHANGE change) override;
};
