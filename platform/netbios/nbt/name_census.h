// The census of one LANA: the NetBIOS hosts heard on it and their names (host_census.h), kept
// within a fixed size whatever arrives.
//
// At most kCensusMaxHosts hosts and kCensusMaxNames names per host. A name new to a full host
// takes the place of that host's own released name heard longest ago, else of its name unheard
// longest: a host flooding ever-new names displaces only its own. A host new to a full census
// takes the place of the released host heard longest ago, else of the host unheard longest if
// that was at least kCensusEvictAfterMs ago; else it is turned away (counted): a flood of
// ever-new addresses cannot push out the hosts heard lately.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/netbios/host_census.h"
#include "platform/netbios/nbt/name_packet.h"

namespace nbt {

constexpr std::size_t kCensusMaxHosts = NETBIOS_CENSUS_MAX_HOSTS;
constexpr std::size_t kCensusMaxNames = NETBIOS_CENSUS_MAX_NAMES;
constexpr std::uint64_t kCensusEvictAfterMs = 60000;
constexpr std::size_t kCensusMaxComment = NETBIOS_CENSUS_MAX_COMMENT;

struct NameCensus {
  std::vector<NETBIOS_CENSUS_HOST> hosts;  // lana_num is left 0: the LANA knows its own
  std::uint64_t hosts_turned_away = 0;
};

struct HeardName {
  NetbiosName name;
  std::optional<bool> group;  // unknown for a datagram's source name
  NETBIOS_HEARD_HOW how;
};

// Records that the host at `address` was heard with the name. A release marks the name
// released; any other way of hearing it makes it current again.
void RecordHeardName(NameCensus& census, std::uint32_t address, const HeardName& heard,
                     std::uint64_t now_ms);

// Records the names a host listed in its node status answer, the first kCensusMaxNames of
// them, as heard with HEARD_STATUS.
void RecordStatusNames(NameCensus& census, std::uint32_t address, std::span<const StatusName> names,
                       std::uint64_t now_ms);

// Records a host's browser announcement: its server type and comment (cut at
// kCensusMaxComment bytes). Only for a host already in the census.
void RecordAnnouncement(NameCensus& census, std::uint32_t address, std::uint32_t server_type,
                        std::string_view comment);

}  // namespace nbt
