// The station list as Prometheus metrics, read from the watch at each scrape (on the HTTP
// server's thread):
//   pellorin_station_up{lana,name,node}                   1 while up (station_watch.h), else 0
//   pellorin_station_last_heard_seconds{lana,name,node}   0 while the row reads "Active" or
//       "Local", else seconds since the list last heard the station
//   pellorin_station_running_seconds{lana,name,node}      the row's Minutes Running, in seconds
//   pellorin_station_error_rate_percent{lana,name,node}   the row's error rate
//   pellorin_rows{status}                                 rows by status; "none" for a row
//       whose station has been heard once and shows no status yet
#pragma once

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <vector>

#include "report/station_watch.h"

class CStationMetrics : public CStationWatch, public prometheus::Collectable {
 public:
  std::vector<prometheus::MetricFamily> Collect() const override;
};
