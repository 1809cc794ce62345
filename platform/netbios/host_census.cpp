#include "platform/netbios/host_census.h"

#include <algorithm>
#include <chrono>

bool IsHostReleased(const NETBIOS_CENSUS_HOST& host) {
  return !host.names.empty() && std::all_of(host.names.begin(), host.names.end(),
                                            [](const auto& name) { return name.released; });
}

NETBIOS_NAME_KIND CensusNameKind(const NETBIOS_CENSUS_NAME& name) {
  constexpr std::uint8_t kTellsKind =
      HEARD_REGISTRATION | HEARD_REFRESH | HEARD_RELEASE | HEARD_ANSWER | HEARD_STATUS;
  if (name.group) return NETBIOS_NAME_KIND::GROUP;
  return name.heard_how & kTellsKind ? NETBIOS_NAME_KIND::UNIQUE : NETBIOS_NAME_KIND::UNKNOWN;
}

std::uint64_t CensusNowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}
