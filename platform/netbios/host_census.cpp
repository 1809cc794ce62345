#include "platform/netbios/host_census.h"

#include <algorithm>
#include <chrono>

bool IsHostReleased(const NETBIOS_CENSUS_HOST& host) {
  return !host.names.empty() && std::all_of(host.names.begin(), host.names.end(),
                                            [](const auto& name) { return name.released; });
}

std::uint64_t CensusNowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}
