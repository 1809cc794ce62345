#include "report/name_conflicts.h"

#include <algorithm>
#include <map>
#include <utility>

std::vector<NAME_CONFLICT> FindNameConflicts(std::span<const NETBIOS_CENSUS_HOST* const> hosts,
                                             std::uint64_t now_ms) {
  std::vector<NAME_CONFLICT> claims;
  std::map<std::pair<std::uint8_t, NetbiosName>, std::size_t> claim_of;
  for (const NETBIOS_CENSUS_HOST* host : hosts) {
    if (host->last_heard_ms + NAME_CONFLICT_HEARD_WITHIN_MS < now_ms) continue;
    for (const NETBIOS_CENSUS_NAME& name : host->names) {
      if (name.released || CensusNameKind(name) != NETBIOS_NAME_KIND::UNIQUE) continue;
      const auto [at, added] = claim_of.try_emplace({host->lana_num, name.name}, claims.size());
      if (added) {
        claims.push_back({host->lana_num, name.name, {host->address}});
        continue;
      }
      std::vector<std::uint32_t>& addresses = claims[at->second].addresses;
      if (std::find(addresses.begin(), addresses.end(), host->address) == addresses.end())
        addresses.push_back(host->address);
    }
  }
  std::erase_if(claims, [](const NAME_CONFLICT& c) { return c.addresses.size() < 2; });
  return claims;
}
