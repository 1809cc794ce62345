// What a NetBIOS service counts of its work on each of its LANAs, for a report of how the
// station fares, with the interface the LANA runs on. Counts only grow over the service's life;
// receives_outstanding and the interface's address are readings.
#pragma once

#include <cstdint>
#include <string>

struct NETBIOS_LANA_COUNTERS {
  std::uint8_t lana_num = 0;
  std::string interface_name;  // empty where the service has no interfaces (a simulated LAN)
  std::uint32_t address = 0;   // the interface's IPv4 address, host byte order; 0 while it is down
  std::uint64_t datagrams_taken = 0;           // placed in one of the receives outstanding
  std::uint64_t dropped_malformed = 0;         // not a whole direct datagram
  std::uint64_t dropped_wrong_port = 0;        // not sent from the datagram service's port
  std::uint64_t dropped_no_receive = 0;        // for one of its names, with no receive outstanding
  std::uint64_t dropped_share_used = 0;        // its sender already held its share of the receives
  std::uint64_t name_registrations = 0;        // names registered on the LAN
  std::uint64_t name_conflicts = 0;            // registrations another node refused
  std::uint64_t census_hosts_turned_away = 0;  // new hosts the full census had no room for
  std::uint32_t receives_outstanding = 0;
};
