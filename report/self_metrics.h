// Metrics about the station itself, computed at each scrape (on the HTTP server's thread) from
// the NetBIOS service's counts, the program's own and the process's:
//   pellorin_lanas                                     LANAs the service runs, 0 with none
//   pellorin_datagrams_taken_total{lana}               datagrams placed in a receive
//   pellorin_datagrams_dropped_total{lana,reason}      by reason: malformed, wrong_port,
//       too_short, forged_own_node, no_receive_free, sender_share_used
//   pellorin_receives_outstanding{lana}
//   pellorin_name_registrations_total{lana}, pellorin_name_conflicts_total{lana}
//   pellorin_poll_tick_seconds                         histogram of the poll tick's duration
//   pellorin_build_info{version}                       1
//   process_cpu_seconds_total, process_resident_memory_bytes, process_open_fds,
//   process_start_time_seconds
#pragma once

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <vector>

class CSelfMetrics : public prometheus::Collectable {
 public:
  CSelfMetrics();
  std::vector<prometheus::MetricFamily> Collect() const override;

 private:
  double m_startTime;  // seconds since the epoch when the process started
};
