// Whether a census host is one the station knows (known_hosts.h). A host is judged by its own
// name (census_text.h): known when the file lists that name, for no address or for the host's;
// else when a learning period took a host of that name in. A name the file lists only for other
// addresses makes the host unknown, learnt or not. A host heard without a name of its own (only
// group names so far) is not judged yet.
//
// Every name of its own the host is heard with (not a group name) that the file lists only for
// other addresses is one it has no right to: a host taking a known host's name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/netbios/host_census.h"
#include "report/known_hosts.h"

enum class HOST_VERDICT : std::uint8_t { UNJUDGED, KNOWN, UNKNOWN };

struct HOST_JUDGEMENT {
  HOST_VERDICT verdict = HOST_VERDICT::UNJUDGED;
  std::vector<NetbiosName> wrong_address;  // in the order the host was heard with them
};

// The listed and learnt hosts by name key (KnownHostKey), for judging a census's worth of hosts
// at a time.
struct KNOWN_NAMES {
  std::map<std::string, std::vector<std::optional<std::uint32_t>>> listed;  // addresses; none: any
  std::set<std::string> learnt;
};
KNOWN_NAMES IndexKnownNames(const std::vector<KNOWN_HOST>& listed,
                            const std::vector<LEARNT_HOST>& learnt);

HOST_JUDGEMENT JudgeHost(const NETBIOS_CENSUS_HOST& host, const KNOWN_NAMES& known);
