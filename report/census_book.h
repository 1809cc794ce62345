// The census as the program keeps it: what the NetBIOS service heard (ReadNetbiosCensus) merged
// into the hosts known before, restored from the state a run before this one left, each judged
// against the known hosts (host_judgement.h), and what a learning period takes in. Times here
// are wall-clock milliseconds since the epoch, so that they keep their meaning across restarts.
//
// Bounded as the service's census is: per LANA at most NETBIOS_CENSUS_MAX_HOSTS hosts, those
// the service holds first, then the others heard latest; per host NETBIOS_CENSUS_MAX_NAMES
// names, those the service holds first. Taken in and read from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/mutex.h"
#include "platform/netbios/host_census.h"
#include "report/census_state.h"
#include "report/host_judgement.h"
#include "report/known_hosts.h"
#include "report/name_conflicts.h"

struct BOOK_HOST {
  NETBIOS_CENSUS_HOST host;  // times wall-clock
  HOST_JUDGEMENT judgement;
  bool restored = false;  // known from the state when the run began
  HOST_VERDICT restored_verdict = HOST_VERDICT::UNJUDGED;  // as the run before judged it
  bool held = false;  // in the service's census as last taken in
};

struct CENSUS_BOOK_READING {
  std::vector<BOOK_HOST> hosts;
  std::vector<NAME_CONFLICT> conflicts;
  bool judging = false;  // hosts are judged: a known-hosts file or a learning period is set
  bool learning = false;
  std::size_t learnt = 0;
  std::uint64_t now_ms = 0;  // wall clock of the last taking in
};

struct CENSUS_BOOK_SETTINGS {
  std::optional<std::vector<KNOWN_HOST>> listed;  // none: no known-hosts file
  std::optional<std::uint64_t> learn_for_ms;      // none: no learning period
};

class CCensusBook {
 public:
  // Starts afresh from `restored` (its learning period, if PELLORIN_LEARN asks for one and it
  // has none, begins now).
  void Begin(const CENSUS_BOOK_SETTINGS& settings, CENSUS_STATE restored,
             std::uint64_t wall_now_ms);
  // Takes in a census read from the service, whose times are of the steady clock at steady_now_ms.
  void Take(const NETBIOS_CENSUS& heard, std::uint64_t steady_now_ms, std::uint64_t wall_now_ms);
  // Takes in the service's census as it is now.
  void Refresh();

  CENSUS_BOOK_READING Read() const;
  CENSUS_STATE State() const;
  // When the learning period ends (wall clock); none without one.
  std::optional<std::uint64_t> LearningEndsMs() const;

 private:
  void Judge(BOOK_HOST& book_host, bool learning) REQUIRES(m_mutex);

  mutable Mutex m_mutex;
  std::vector<BOOK_HOST> m_hosts GUARDED_BY(m_mutex);
  std::vector<KNOWN_HOST> m_listed GUARDED_BY(m_mutex);
  bool m_judging GUARDED_BY(m_mutex) = false;
  std::optional<std::uint64_t> m_learnFor GUARDED_BY(m_mutex);
  std::uint64_t m_learningStarted GUARDED_BY(m_mutex) = 0;
  std::vector<LEARNT_HOST> m_learnt GUARDED_BY(m_mutex);
  KNOWN_NAMES m_known GUARDED_BY(m_mutex);
  std::uint64_t m_nowMs GUARDED_BY(m_mutex) = 0;
};

// The program's one book, which the census log, metrics and state share.
CCensusBook& TheCensusBook();

// The wall clock in milliseconds since the epoch.
std::uint64_t WallClockMs();
