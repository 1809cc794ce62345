#include "report/census_log.h"

#include <algorithm>
#include <string>

#include "platform/log/log_line.h"
#include "platform/netbios/netbios.h"
#include "report/census_text.h"

namespace {

constexpr std::uint64_t READ_EVERY_MS = 1000;
constexpr std::size_t MAX_NAMES_LOGGED = 32;  // per host, as the census keeps at most

// "host WHAT: LANA xx, " and `details`, with the host's fields for the journal. A new host is a
// notice; the rest of its story is information.
void LogHost(logging::Priority priority, const std::string& what, const NETBIOS_CENSUS_HOST& host,
             const std::string& details) {
  logging::WriteLine(priority,
                     "host " + what + ": LANA " + LanaText(host.lana_num) + ", " + details,
                     {{"PELLORIN_HOST", CensusHostName(host)},
                      {"PELLORIN_LANA", LanaText(host.lana_num)},
                      {"PELLORIN_ADDRESS", CensusAddressText(host.address)}});
}

// The host's name and address, then `more`.
std::string HostText(const NETBIOS_CENSUS_HOST& host, const std::string& more = "") {
  return CensusHostName(host) + ", address " + CensusAddressText(host.address) + more;
}

std::string NameWithKind(const NETBIOS_CENSUS_NAME& name) {
  return CensusNameText(name.name) + (name.group ? " group" : " unique");
}

}  // namespace

void CCensusLog::Poll(std::uint64_t now_ms) {
  if (m_read && now_ms - m_readMs < READ_EVERY_MS) return;
  m_read = true;
  m_readMs = now_ms;
  Take(ReadNetbiosCensus());
}

void CCensusLog::Take(const NETBIOS_CENSUS& census) {
  std::vector<LOGGED_HOST> hosts;
  hosts.reserve(census.size());
  for (const NETBIOS_CENSUS_HOST& host : census) {
    const auto before = std::find_if(m_hosts.begin(), m_hosts.end(), [&](const LOGGED_HOST& h) {
      return h.lana_num == host.lana_num && h.address == host.address;
    });
    const bool released = IsHostReleased(host);
    LOGGED_HOST logged = before != m_hosts.end()
                             ? std::move(*before)
                             : LOGGED_HOST{host.lana_num, host.address, false, {}};
    if (before == m_hosts.end()) {
      std::string names;
      for (const NETBIOS_CENSUS_NAME& name : host.names) {
        if (logged.names.size() == MAX_NAMES_LOGGED) break;
        names += (names.empty() ? ", names " : ", ") + NameWithKind(name);
        logged.names.push_back(name.name);
      }
      LogHost(logging::Priority::kNotice, "first heard", host, HostText(host, names));
    } else {
      for (const NETBIOS_CENSUS_NAME& name : host.names) {
        if (logged.names.size() == MAX_NAMES_LOGGED) break;
        if (std::find(logged.names.begin(), logged.names.end(), name.name) != logged.names.end())
          continue;
        LogHost(logging::Priority::kInfo, "name heard", host,
                CensusNameText(name.name) + ", address " + CensusAddressText(host.address) +
                    (name.group ? ", group" : ", unique"));
        logged.names.push_back(name.name);
      }
      if (logged.released && !released)
        LogHost(logging::Priority::kInfo, "back", host, HostText(host));
    }
    if (released && !logged.released)
      LogHost(logging::Priority::kInfo, "released", host, HostText(host));
    logged.released = released;
    hosts.push_back(std::move(logged));
  }
  m_hosts = std::move(hosts);
}
