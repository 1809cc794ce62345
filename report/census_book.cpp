/*
 * Keeps the census in wall-clock time. Begin loads the hosts a previous run saved, bounds them and
 * judges them. Each Take shifts the service's steady-clock census to wall time and merges it host
 * by host, keyed by LANA and address, and name by name. It then bounds the result again and judges
 * every host, learning unknown ones while the period lasts. The held flag, set afresh on each
 * Take, is what spares a host or name from the bounds. Read, State and LearningEndsMs copy under
 * the same mutex.
 */
#include "report/census_book.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/netbios/netbios.h"
#include "report/census_text.h"

namespace {

// A name the service holds takes the place of remembered ones beyond the bound, those unheard
// longest first.
void MergeName(std::vector<NETBIOS_CENSUS_NAME>& names, const NETBIOS_CENSUS_NAME& heard,
               const std::vector<NETBIOS_CENSUS_NAME>& held_names) {
  const auto same = [&](const NETBIOS_CENSUS_NAME& entry) { return entry.name == heard.name; };
  auto kept = std::find_if(names.begin(), names.end(), same);
  if (kept == names.end()) {
    names.push_back(heard);
    // The dropped name is the least recently heard one missing from the service's list for this
    // host, and the appended name is in that list. E.g. with a bound of three, unheld A at 100 and
    // C at 200, held B, and new D, A goes.
    while (names.size() > NETBIOS_CENSUS_MAX_NAMES) {
      auto oldest = names.end();
      for (auto it = names.begin(); it != names.end(); ++it) {
        const bool held = std::any_of(held_names.begin(), held_names.end(),
                                      [&](const auto& entry) { return entry.name == it->name; });
        if (!held && (oldest == names.end() || it->last_heard_ms < oldest->last_heard_ms))
          oldest = it;
      }
      names.erase(oldest);
    }
    return;
  }
  kept->group = heard.group;
  kept->released = heard.released;
  // Group and release state follow the service; heard_how bits are ORed, so every way the name was
  // ever heard stays recorded.
  kept->heard_how = static_cast<std::uint8_t>(kept->heard_how | heard.heard_how);
  kept->first_heard_ms = std::min(kept->first_heard_ms, heard.first_heard_ms);
  kept->last_heard_ms = heard.last_heard_ms;
}

// What the service holds is this run's, and newer than anything restored: its last-heard times
// stand as they convert now; the first-heard times go back as far as any run knew.
void MergeHost(NETBIOS_CENSUS_HOST& kept, const NETBIOS_CENSUS_HOST& heard) {
  kept.first_heard_ms = std::min(kept.first_heard_ms, heard.first_heard_ms);
  kept.last_heard_ms = heard.last_heard_ms;
  // Announcement fields change only when this census carries an announcement, so a host that stops
  // announcing keeps its last server type and comment.
  if (heard.announced) {
    kept.announced = true;
    kept.server_type = heard.server_type;
    kept.comment = heard.comment;
  }
  for (const NETBIOS_CENSUS_NAME& name : heard.names) MergeName(kept.names, name, heard.names);
}

// Every time is shifted by offset_ms, the wall clock minus the steady clock. E.g. wall 10,000,000
// and steady 5,000 give 9,995,000, so a name heard at steady 4,000 lands at 9,999,000, a second
// before now.
NETBIOS_CENSUS_HOST ToWallClock(NETBIOS_CENSUS_HOST host, std::int64_t offset_ms) {
  const auto shift = [&](std::uint64_t& ms) {
    ms = static_cast<std::uint64_t>(static_cast<std::int64_t>(ms) + offset_ms);
  };
  shift(host.first_heard_ms);
  shift(host.last_heard_ms);
  for (NETBIOS_CENSUS_NAME& name : host.names) {
    shift(name.first_heard_ms);
    shift(name.last_heard_ms);
  }
  return host;
}

// Per LANA beyond the bound, the hosts the service no longer holds go, those unheard longest
// first.
void Bound(std::vector<BOOK_HOST>& hosts) {
  // Counts hosts per LANA once, then removes from each over-full LANA, one at a time, the least
  // recently heard host that is not held.
  std::map<std::uint8_t, std::size_t> count;
  for (const BOOK_HOST& h : hosts) ++count[h.host.lana_num];
  for (auto& [lana, hosts_on_lana] : count) {
    for (; hosts_on_lana > NETBIOS_CENSUS_MAX_HOSTS; --hosts_on_lana) {
      auto oldest = hosts.end();
      for (auto it = hosts.begin(); it != hosts.end(); ++it)
        if (it->host.lana_num == lana && !it->held &&
            (oldest == hosts.end() || it->host.last_heard_ms < oldest->host.last_heard_ms))
          oldest = it;
      if (oldest == hosts.end()) break;
      hosts.erase(oldest);
    }
  }
}

}  // namespace

void CCensusBook::Begin(const CENSUS_BOOK_SETTINGS& settings, CENSUS_STATE restored,
                        std::uint64_t wall_now_ms) {
  MutexLock lock(m_mutex);
  m_listed = settings.listed.value_or(std::vector<KNOWN_HOST>{});
  m_judging = settings.listed.has_value() || settings.learn_for_ms.has_value();
  m_learnFor = settings.learn_for_ms;
  m_learningStarted = restored.learning_started_ms;
  // A restored start of 0 means no period was running, so one begins now; a nonzero start
  // continues the earlier run's period.
  if (m_learnFor && !m_learningStarted) m_learningStarted = wall_now_ms;
  m_learnt = std::move(restored.learnt);
  m_known = IndexKnownNames(m_listed, m_learnt);
  m_nowMs = wall_now_ms;
  m_hosts.clear();
  for (SAVED_HOST& saved : restored.hosts) {
    BOOK_HOST& book_host = m_hosts.emplace_back();
    book_host.host = std::move(saved.host);
    book_host.restored = true;
    book_host.restored_verdict = saved.verdict;
  }
  Bound(m_hosts);
  // Judged with learning off, so nothing is learnt before the first census; no host is held yet,
  // so Bound may drop any.
  for (BOOK_HOST& book_host : m_hosts) Judge(book_host, false);
}

void CCensusBook::Take(const NETBIOS_CENSUS& heard, std::uint64_t steady_now_ms,
                       std::uint64_t wall_now_ms) {
  const std::int64_t offset =
      static_cast<std::int64_t>(wall_now_ms) - static_cast<std::int64_t>(steady_now_ms);
  MutexLock lock(m_mutex);
  m_nowMs = wall_now_ms;
  // Clearing every held flag first leaves, after the loop, only hosts in this census held and so
  // protected by Bound.
  for (BOOK_HOST& book_host : m_hosts) book_host.held = false;
  for (const NETBIOS_CENSUS_HOST& live : heard) {
    const NETBIOS_CENSUS_HOST host = ToWallClock(live, offset);
    auto kept = std::find_if(m_hosts.begin(), m_hosts.end(), [&](const BOOK_HOST& b) {
      return b.host.lana_num == host.lana_num && b.host.address == host.address;
    });
    if (kept == m_hosts.end()) {
      m_hosts.push_back({host, {}, false, HOST_VERDICT::UNJUDGED, true});
    } else {
      MergeHost(kept->host, host);
      kept->held = true;
    }
  }
  Bound(m_hosts);
  // E.g. a start of 1,000,000 and a period of 600,000 make a Take at 1,599,999 learn and one at
  // 1,600,000 not.
  const bool learning = m_learnFor && wall_now_ms < m_learningStarted + *m_learnFor;
  for (BOOK_HOST& book_host : m_hosts) Judge(book_host, learning);
}

void CCensusBook::Judge(BOOK_HOST& book_host, bool learning) {
  if (!m_judging) {
    book_host.judgement = {};
    return;
  }
  book_host.judgement = JudgeHost(book_host.host, m_known);
  // A host heard while learning whose name the file does not bind elsewhere is taken in.
  const NETBIOS_CENSUS_NAME* own = CensusOwnName(book_host.host);
  const auto& wrong = book_host.judgement.wrong_address;
  // Learns only while learning and only an UNKNOWN host heard at or after the start. It also needs
  // room under MAX_LEARNT_HOSTS and the host's own name not heard from a wrong address.
  if (!learning || book_host.judgement.verdict != HOST_VERDICT::UNKNOWN ||
      book_host.host.last_heard_ms < m_learningStarted || m_learnt.size() >= MAX_LEARNT_HOSTS ||
      std::find(wrong.begin(), wrong.end(), own->name) != wrong.end())
    return;
  // The name, address and this Take's wall time are recorded, and the name enters the index so
  // later judgements count it.
  m_learnt.push_back({own->name, book_host.host.address, m_nowMs});
  m_known.learnt.insert(HostNameKey(own->name));
  book_host.judgement.verdict = HOST_VERDICT::KNOWN;
}

void CCensusBook::Refresh() {
  // The steady clock is read after the census and just before the wall clock, so the two readings
  // pair for Take's offset.
  const NETBIOS_CENSUS heard = ReadNetbiosCensus();
  const std::uint64_t steady_now_ms = CensusNowMs();
  Take(heard, steady_now_ms, WallClockMs());
}

CENSUS_BOOK_READING CCensusBook::Read() const {
  MutexLock lock(m_mutex);
  CENSUS_BOOK_READING reading;
  reading.hosts = m_hosts;
  std::vector<const NETBIOS_CENSUS_HOST*> hosts;
  for (const BOOK_HOST& book_host : m_hosts) hosts.push_back(&book_host.host);
  reading.conflicts = FindNameConflicts(hosts, m_nowMs);
  reading.judging = m_judging;
  reading.learning = m_learnFor && m_nowMs < m_learningStarted + *m_learnFor;
  reading.learnt = m_learnt.size();
  reading.now_ms = m_nowMs;
  return reading;
}

CENSUS_STATE CCensusBook::State() const {
  MutexLock lock(m_mutex);
  CENSUS_STATE state;
  state.learning_started_ms = m_learningStarted;
  state.learnt = m_learnt;
  for (const BOOK_HOST& book_host : m_hosts)
    state.hosts.push_back({book_host.host, book_host.judgement.verdict});
  return state;
}

std::optional<std::uint64_t> CCensusBook::LearningEndsMs() const {
  MutexLock lock(m_mutex);
  if (!m_learnFor) return std::nullopt;
  return m_learningStarted + *m_learnFor;
}

CCensusBook& TheCensusBook() {
  static CCensusBook book;
  return book;
}

std::uint64_t WallClockMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}
