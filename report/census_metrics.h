// The census of the LAN's other NetBIOS hosts as Prometheus metrics, read from the census book
// (census_book.h: what the service heard and what an earlier run knew) at each scrape, on the
// HTTP server's thread. Names and hosts are written as the log writes them (census_text.h);
// `address` is the host's IPv4 address.
//   pellorin_census_hosts{lana}                                   hosts the census holds
//   pellorin_census_hosts_turned_away_total{lana}                 new hosts the full census had
//       no room for
//   pellorin_census_host_last_heard_seconds{lana,address,host}    seconds since last heard
//   pellorin_census_host_released{lana,address,host}              1 when it released every name
//   pellorin_census_host_server_type{lana,address,host,comment,roles}  the server type its last
//       browser announcement gave, roles its bits by name; only for a host that announced itself
//   pellorin_census_host_known{lana,address,host}                 1 known, 0 unknown; only while
//       hosts are judged (a known-hosts file or a learning period), for hosts with a name
//   pellorin_census_name_last_heard_seconds{lana,address,name,kind}  seconds since last heard;
//       kind is "unique", "group" or "unknown" (heard only as a datagram's source)
//   pellorin_census_name_released{lana,address,name,kind}         1 while released
//   pellorin_census_name_heard{lana,address,name,how}             1 for each way it was heard:
//       registration, refresh, release, answer, datagram, announcement, status
//   pellorin_census_name_wrong_address{lana,address,name}         1 for a name heard from an
//       address the known-hosts file does not give it
//   pellorin_census_name_conflict{lana,address,name}              1 for each host claiming a
//       unique name another host of the LANA claims too
#pragma once

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <vector>

class CCensusMetrics : public prometheus::Collectable {
 public:
  std::vector<prometheus::MetricFamily> Collect() const override;
};
