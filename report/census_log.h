// The census of the LAN's other NetBIOS hosts as a log, beside the station log: one line on
// standard error when a host is first heard (with the names heard of it so far and, once it
// announced itself, its roles), for each name heard of it later, when its announced roles
// change, when it has released every name it was heard with, and when it is heard again after
// that; each with its LANA, name and address. Where hosts are judged (host_judgement.h):
// "unknown host heard" once a host is judged unknown, and a line for each name a host is heard
// with from an address the known-hosts file does not give it. A unique name two hosts claim
// (name_conflicts.h) is a line when the conflict begins. A host the state of an earlier run
// restored is not heard first again: only what changed since that run is logged. Nothing per
// packet: the census keeper's tick (census_keeper.h) hands it a reading at most once a second.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "report/census_book.h"

class CCensusLog {
 public:
  // Logs what changed between the last reading and `reading`.
  void Take(const CENSUS_BOOK_READING& reading);

 private:
  struct LOGGED_HOST {
    std::uint8_t lana_num = 0;
    std::uint32_t address = 0;
    bool released = false;
    std::vector<NetbiosName> names;  // logged, at most as many as the census keeps per host
    bool announced = false;
    std::uint32_t server_type = 0;
    HOST_VERDICT verdict = HOST_VERDICT::UNJUDGED;
    std::vector<NetbiosName> wrong_address;
  };
  void TakeHost(const BOOK_HOST& book_host, LOGGED_HOST& logged, bool first);

  std::vector<LOGGED_HOST> m_hosts;  // the hosts of the last reading
  std::vector<std::pair<std::uint8_t, NetbiosName>> m_conflicts;
  bool m_learning = false;
};
