// Unique names claimed by more than one host of a LANA: names heard as unique (registered,
// refreshed, answered for, listed in a node status) and not released, from hosts heard within
// NAME_CONFLICT_HEARD_WITHIN_MS, so that a host that moved to another address and left its old
// one silent is no conflict once the old one has gone unheard that long.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/netbios/host_census.h"

constexpr std::uint64_t NAME_CONFLICT_HEARD_WITHIN_MS = 15 * 60 * 1000;

struct NAME_CONFLICT {
  std::uint8_t lana_num = 0;
  NetbiosName name{};
  std::vector<std::uint32_t> addresses;  // in the order of the hosts given
};

// The conflicts among `hosts`, whose times are of the same clock as now_ms; in the order their
// names were first met.
std::vector<NAME_CONFLICT> FindNameConflicts(std::span<const NETBIOS_CENSUS_HOST* const> hosts,
                                             std::uint64_t now_ms);
