// The demonstration LAN's other NetBIOS hosts, which run no station: a file server that
// announces itself, a print server and a laptop that leaves (releases its names) for a minute
// every three. What the station's census hears of them, updated every second.
#pragma once

#include <cstdint>

#include "platform/netbios/sim/sim_netbios.h"

// Tells the service what the census has heard of the hosts by `second` after the demo started
// at `started_ms` (CensusNowMs).
void HearDemoHosts(sim::SimNetbios& service, int segment, std::uint64_t started_ms, int second);
