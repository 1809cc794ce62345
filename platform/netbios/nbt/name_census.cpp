/*
 * Keeps one LANA's census of heard hosts and their names within fixed bounds. RecordHeardName
 * finds or adds the host, then finds or adds the name, making room through Oldest when either list
 * is full. RecordStatusNames feeds each listed name through that same path. RecordAnnouncement
 * only fills in hosts that some name has already brought in. Every pointer handed out points into
 * census.hosts and is used before the next insertion.
 */
#include "platform/netbios/nbt/name_census.h"

#include <algorithm>
#include <iterator>

namespace nbt {
namespace {

// The entry to give up for a newcomer: released ones first, then the one unheard longest (the
// first of equals). `released` is asked once per entry: for a host it reads all its names, and
// a full census meets this for every packet from a newcomer.
template <typename Entry, typename Released>
typename std::vector<Entry>::iterator Oldest(std::vector<Entry>& entries, Released released) {
  auto oldest = entries.begin();
  // The caller only calls this on a full list, so entries is never empty here.
  bool oldest_released = released(*oldest);
  for (auto entry = std::next(oldest); entry != entries.end(); ++entry) {
    const bool entry_released = released(*entry);
    // If exactly one of the two is released, the released one wins; otherwise the one heard
    // earlier wins, and a tie keeps the first. For example, with A released and heard at 5 and B
    // not released and heard at 1, A is chosen.
    if (entry_released != oldest_released ? entry_released
                                          : entry->last_heard_ms < oldest->last_heard_ms) {
      oldest = entry;
      oldest_released = entry_released;
    }
  }
  return oldest;
}

NETBIOS_CENSUS_HOST* FindHost(NameCensus& census, std::uint32_t address) {
  for (NETBIOS_CENSUS_HOST& host : census.hosts)
    if (host.address == address) return &host;
  return nullptr;
}

NETBIOS_CENSUS_HOST* AddHost(NameCensus& census, std::uint32_t address, std::uint64_t now_ms) {
  if (census.hosts.size() >= kCensusMaxHosts) {
    const auto oldest = Oldest(census.hosts, IsHostReleased);
    // The subtraction is unsigned. A host heard at 100000 with now_ms at 130000 is 30000 ms old,
    // which is under 60000, so the newcomer is turned away.
    if (!IsHostReleased(*oldest) && now_ms - oldest->last_heard_ms < kCensusEvictAfterMs) {
      ++census.hosts_turned_away;
      return nullptr;
    }
    census.hosts.erase(oldest);
  }
  NETBIOS_CENSUS_HOST& host = census.hosts.emplace_back();
  host.address = address;
  host.first_heard_ms = now_ms;
  return &host;
}

NETBIOS_CENSUS_NAME& FindOrAddName(NETBIOS_CENSUS_HOST& host, const NetbiosName& name,
                                   std::uint64_t now_ms) {
  for (NETBIOS_CENSUS_NAME& entry : host.names)
    if (entry.name == name) return entry;
  // The eviction stays within this host, so only its own names are displaced.
  if (host.names.size() >= kCensusMaxNames)
    host.names.erase(Oldest(host.names, [](const auto& entry) { return entry.released; }));
  NETBIOS_CENSUS_NAME& entry = host.names.emplace_back();
  entry.name = name;
  entry.first_heard_ms = now_ms;
  return entry;
}

}  // namespace

void RecordHeardName(NameCensus& census, std::uint32_t address, const HeardName& heard,
                     std::uint64_t now_ms) {
  NETBIOS_CENSUS_HOST* host = FindHost(census, address);
  if (!host) host = AddHost(census, address, now_ms);
  if (!host) return;
  host->last_heard_ms = now_ms;
  NETBIOS_CENSUS_NAME& name = FindOrAddName(*host, heard.name, now_ms);
  name.last_heard_ms = now_ms;
  // heard_how gathers every way the name was ever heard, while released reflects only the latest
  // way.
  name.heard_how = static_cast<std::uint8_t>(name.heard_how | heard.how);
  name.released = heard.how == HEARD_RELEASE;
  // An unknown kind, such as a datagram's source name, keeps whatever group value was recorded
  // before.
  if (heard.group) name.group = *heard.group;
}

void RecordStatusNames(NameCensus& census, std::uint32_t address, std::span<const StatusName> names,
                       std::uint64_t now_ms) {
  // A host has room for kCensusMaxNames names, so any names past that could only displace the ones
  // recorded before them.
  for (const StatusName& entry : names.first(std::min(names.size(), kCensusMaxNames)))
    RecordHeardName(census, address, {entry.name, entry.group, HEARD_STATUS}, now_ms);
}

void RecordAnnouncement(NameCensus& census, std::uint32_t address, std::uint32_t server_type,
                        std::string_view comment) {
  NETBIOS_CENSUS_HOST* host = FindHost(census, address);
  // An announcement never adds a host, and it leaves last_heard_ms untouched.
  if (!host) return;
  host->announced = true;
  host->server_type = server_type;
  host->comment = comment.substr(0, kCensusMaxComment);
}

}  // namespace nbt
