// The census of the LAN's other NetBIOS hosts as a log, beside the station log: one line on
// standard error when a host is first heard (with the names heard of it so far), for each name
// heard of it later, when it has released every name it was heard with, and when it is heard
// again after that; each with its LANA, name and address. Nothing per packet: the census is
// read at most once a second.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/netbios/host_census.h"

class CCensusLog {
 public:
  // Reads the service's census and logs what changed since the last reading.
  void Poll(std::uint64_t now_ms);
  // Logs what changed between the last reading and `census`.
  void Take(const NETBIOS_CENSUS& census);

 private:
  struct LOGGED_HOST {
    std::uint8_t lana_num;
    std::uint32_t address;
    bool released;
    std::vector<NetbiosName> names;  // logged, at most as many as the census keeps per host
  };
  std::vector<LOGGED_HOST> m_hosts;  // the hosts of the last reading
  std::uint64_t m_readMs = 0;
  bool m_read = false;
};
