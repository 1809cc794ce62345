/*
 * Turns successive book readings into journal lines about changes. Each host is matched by LANA
 * and address to what was logged for it before, and only differences are written. Those
 * differences are new hosts and names, roles, release and return, a verdict turning unknown, and
 * names from a wrong address. Hosts restored from a previous run are seeded from their present
 * state so a restart repeats nothing. Name conflicts and the end of learning are logged on onset,
 * compared with the previous reading.
 */
#include "report/census_log.h"

#include <algorithm>
#include <string>

#include "platform/log/log_line.h"
#include "platform/netbios/lana_text.h"
#include "report/census_text.h"
#include "report/server_roles.h"

namespace {

// "PREFIX: LANA xx, " and `details`, with the host's fields for the journal.
void LogHost(logging::Priority priority, const std::string& prefix, const NETBIOS_CENSUS_HOST& host,
             const std::string& details) {
  // The host name, LANA and address also go out as separate journal fields.
  logging::WriteLine(priority, prefix + ": LANA " + LanaText(host.lana_num) + ", " + details,
                     {{"PELLORIN_HOST", CensusHostName(host)},
                      {"PELLORIN_LANA", LanaText(host.lana_num)},
                      {"PELLORIN_ADDRESS", CensusAddressText(host.address)}});
}

// The host's name (when it has one of its own) and address, then `more`.
std::string HostText(const NETBIOS_CENSUS_HOST& host, const std::string& more = "") {
  const std::string name = CensusHostName(host);
  return (name.empty() ? "" : name + ", ") + "address " + CensusAddressText(host.address) + more;
}

std::string NameWithKind(const NETBIOS_CENSUS_NAME& name) {
  const NETBIOS_NAME_KIND kind = CensusNameKind(name);
  return CensusNameText(name.name) + (kind == NETBIOS_NAME_KIND::GROUP    ? " group"
                                      : kind == NETBIOS_NAME_KIND::UNIQUE ? " unique"
                                                                          : "");
}

std::string NamesText(const NETBIOS_CENSUS_HOST& host) {
  std::string names;
  for (const NETBIOS_CENSUS_NAME& name : host.names)
    names += (names.empty() ? ", names " : ", ") + NameWithKind(name);
  return names;
}

std::string RolesText(const NETBIOS_CENSUS_HOST& host) {
  const std::string roles = ServerRolesText(host.server_type, ", ");
  // A host that never announced gets no roles text; an announced one whose type maps to no role
  // shows "roles none".
  if (!host.announced) return "";
  return ", roles " + (roles.empty() ? std::string("none") : roles);
}

bool Contains(const std::vector<NetbiosName>& names, const NetbiosName& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void CCensusLog::Take(const CENSUS_BOOK_READING& reading) {
  std::vector<LOGGED_HOST> hosts;
  hosts.reserve(reading.hosts.size());
  for (const BOOK_HOST& book_host : reading.hosts) {
    const NETBIOS_CENSUS_HOST& host = book_host.host;
    const auto before = std::find_if(m_hosts.begin(), m_hosts.end(), [&](const LOGGED_HOST& h) {
      return h.lana_num == host.lana_num && h.address == host.address;
    });
    const bool first = before == m_hosts.end();
    LOGGED_HOST logged;
    if (first) {
      logged.lana_num = host.lana_num;
      logged.address = host.address;
    } else {
      logged = std::move(*before);
    }
    if (first && book_host.restored) {
      // Told by the run before: only what differs from then is news.
      for (const NETBIOS_CENSUS_NAME& name : host.names) logged.names.push_back(name.name);
      logged.released = IsHostReleased(host);
      logged.announced = host.announced;
      logged.server_type = host.server_type;
      // The previous run's verdict is the baseline, so a host now unknown that run judged
      // otherwise still warns. Wrong addresses start from today's judgement and are not repeated.
      logged.verdict = book_host.restored_verdict;
      logged.wrong_address = book_host.judgement.wrong_address;
    }
    TakeHost(book_host, logged, first && !book_host.restored);
    hosts.push_back(std::move(logged));
  }
  // Rebuilt from the reading, so a host the book dropped is forgotten and logs as first heard if
  // it returns.
  m_hosts = std::move(hosts);

  std::vector<std::pair<std::uint8_t, NetbiosName>> conflicts;
  for (const NAME_CONFLICT& conflict : reading.conflicts) {
    conflicts.emplace_back(conflict.lana_num, conflict.name);
    // Conflicts present in the previous reading are skipped; since the list is replaced, one that
    // clears and recurs is logged again.
    if (std::find(m_conflicts.begin(), m_conflicts.end(), conflicts.back()) != m_conflicts.end())
      continue;
    std::string addresses;
    for (std::uint32_t address : conflict.addresses)
      addresses += (addresses.empty() ? "" : ", ") + CensusAddressText(address);
    logging::WriteLine(logging::Priority::kWarning,
                       "host name conflict: LANA " + LanaText(conflict.lana_num) + ", " +
                           CensusNameText(conflict.name) + " claimed by addresses " + addresses,
                       {{"PELLORIN_LANA", LanaText(conflict.lana_num)},
                        {"PELLORIN_NAME", CensusNameText(conflict.name)}});
  }
  m_conflicts = std::move(conflicts);

  if (m_learning && !reading.learning)
    logging::WriteLine(logging::Priority::kNotice,
                       "pellorin: learning period over, " + std::to_string(reading.learnt) +
                           " hosts learnt; pellorin --learnt-hosts lists them");
  m_learning = reading.learning;
}

void CCensusLog::TakeHost(const BOOK_HOST& book_host, LOGGED_HOST& logged, bool first) {
  const NETBIOS_CENSUS_HOST& host = book_host.host;
  const bool released = IsHostReleased(host);
  // A new host is a notice; the rest of its story is information.
  if (first) {
    LogHost(logging::Priority::kNotice, "host first heard", host,
            HostText(host, NamesText(host) + RolesText(host)));
    for (const NETBIOS_CENSUS_NAME& name : host.names) logged.names.push_back(name.name);
    logged.announced = host.announced;
    logged.server_type = host.server_type;
  } else {
    for (const NETBIOS_CENSUS_NAME& name : host.names) {
      // Once remembered names reach the bound, no new names are logged; the list never shrinks
      // while the host stays.
      if (logged.names.size() == NETBIOS_CENSUS_MAX_NAMES) break;
      if (Contains(logged.names, name.name)) continue;
      const NETBIOS_NAME_KIND kind = CensusNameKind(name);
      LogHost(logging::Priority::kInfo, "host name heard", host,
              CensusNameText(name.name) + ", address " + CensusAddressText(host.address) +
                  (kind == NETBIOS_NAME_KIND::GROUP    ? ", group"
                   : kind == NETBIOS_NAME_KIND::UNIQUE ? ", unique"
                                                       : ""));
      logged.names.push_back(name.name);
    }
    // Logged on a first announcement or a changed server type; ceasing to announce logs nothing.
    if (host.announced && (!logged.announced || host.server_type != logged.server_type))
      LogHost(logging::Priority::kInfo, "host roles", host, HostText(host, RolesText(host)));
    logged.announced = host.announced;
    logged.server_type = host.server_type;
    if (logged.released && !released)
      LogHost(logging::Priority::kInfo, "host back", host, HostText(host));
  }
  if (released && !logged.released)
    LogHost(logging::Priority::kInfo, "host released", host, HostText(host));
  logged.released = released;

  const HOST_JUDGEMENT& judgement = book_host.judgement;
  // Only the change to UNKNOWN warns, so a host that stays unknown warns once.
  if (judgement.verdict == HOST_VERDICT::UNKNOWN && logged.verdict != HOST_VERDICT::UNKNOWN)
    LogHost(logging::Priority::kWarning, "unknown host heard", host,
            HostText(host, NamesText(host)));
  logged.verdict = judgement.verdict;
  // A name absent from the previous list warns; replacing the list means one that clears and
  // returns warns again.
  for (const NetbiosName& name : judgement.wrong_address)
    if (!Contains(logged.wrong_address, name))
      LogHost(logging::Priority::kWarning, "host name from wrong address", host,
              CensusNameText(name) + ", address " + CensusAddressText(host.address) +
                  ", which the known-hosts file does not give it");
  logged.wrong_address = judgement.wrong_address;
}
