// What of the station list and the census is news to the user at the desk, and how it is told:
// stations going down and coming back (as the station watch judges them: unheard for 10 s), and
// the census's hosts judged unknown or heard with a known host's name from another address (as
// the census log tells them, once a host, host_judgement.h), as notices that replace one another
// rather than pile up. Time is given by the caller, so that the rules can be followed on a
// virtual clock.
//
// The rules:
// - Gathering: the first change opens a notice; every change that comes within NEWS_GATHER_MS
//   of it joins that notice ("3 stations down: ALDER, BIRCH, CEDAR"), a host's news too. A station
//   that changes back to what was last told of it before the notice goes out drops out of it.
// - Damping: a station whose state changed NEWS_FLAP_CHANGES times within NEWS_FLAP_WINDOW_MS
//   flaps; its changes are held until it has kept one state for NEWS_FLAP_QUIET_MS, and its state
//   is then told only if it differs from what was last told of it.
// - Replacing: a notice replaces the latest earlier one whose stations and hosts it all names
//   again (a station's "back" replaces its "down", a host's name from a wrong address the notice
//   of the host unknown), and closes the other such ones.
// A host's news is never damped: each is told once.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "report/census_book.h"
#include "report/station_watch.h"

constexpr std::uint64_t NEWS_GATHER_MS = 2000;
constexpr int NEWS_FLAP_CHANGES = 3;
constexpr std::uint64_t NEWS_FLAP_WINDOW_MS = 5 * 60 * 1000;
constexpr std::uint64_t NEWS_FLAP_QUIET_MS = 2 * 60 * 1000;

// One step of what the desktop shows: a notice shown under `key` (replacing the one shown under
// that key before), or the notice under `key` closed.
struct NOTICE_STEP {
  enum class KIND { SHOW, CLOSE } kind = KIND::SHOW;
  int key = 0;
  std::string summary, body;
  bool operator==(const NOTICE_STEP&) const = default;
};

class CStationNews {
 public:
  // A change the station watch saw at now_ms; a station first heard is no news.
  void Report(const STATION_STATE& station, STATION_CHANGE change, std::uint64_t now_ms);
  // The census as read at now_ms: what changed in its judgements since the last reading. Hosts
  // restored from an earlier run are news only for what changed since that run.
  void TakeCensus(const CENSUS_BOOK_READING& reading, std::uint64_t now_ms);
  // The steps due by now_ms; call it often (at every reading of the list).
  std::vector<NOTICE_STEP> TakeDue(std::uint64_t now_ms);

 private:
  // What a notice names: a station by its LANA and node address, as a row of the list is, or a
  // census host by its LANA and IPv4 address.
  struct SUBJECT {
    enum class KIND { STATION, HOST } kind = KIND::STATION;
    std::string lana, id;
    auto operator<=>(const SUBJECT&) const = default;
  };

  struct TOLD_STATION {
    STATION_STATE last;   // as last seen by the watch
    bool told_up = true;  // what the user was last told (a station first heard is up)
    std::deque<std::uint64_t> changes_ms;  // its changes within the flap window
    bool held = false;                     // flapping: its changes wait for a quiet spell
  };
  // A census host's judgement as last read.
  struct READ_HOST {
    HOST_VERDICT verdict = HOST_VERDICT::UNJUDGED;
    std::vector<NetbiosName> wrong_address;
  };
  // What is to be told of a host.
  struct HOST_NEWS {
    std::string name, address, lana, names;  // as the census log writes them
    bool unknown = false;                    // judged unknown
    std::vector<std::string> wrong_address;  // names heard from an address not theirs
  };
  struct SHOWN_NOTICE {
    int key;
    std::set<SUBJECT> subjects;
  };

  // A station's change to tell, unless it undoes what is gathered of it.
  void Gather(const SUBJECT& station, std::uint64_t now_ms);
  // Into the notice being gathered, opening it when none is.
  void Join(const SUBJECT& subject, std::uint64_t now_ms);
  void Release(std::uint64_t now_ms);
  NOTICE_STEP Compose(const std::vector<const TOLD_STATION*>& down,
                      const std::vector<const TOLD_STATION*>& back,
                      std::vector<HOST_NEWS> hosts) const;

  std::map<SUBJECT, TOLD_STATION> m_stations;
  std::map<SUBJECT, READ_HOST> m_hosts;  // those of the last census reading
  std::map<SUBJECT, HOST_NEWS> m_hostNews;
  std::set<SUBJECT> m_gathered;  // in the notice being gathered
  std::uint64_t m_gatherOpenedMs = 0;
  std::vector<SHOWN_NOTICE> m_shown;  // oldest first
  int m_nextKey = 1;
};
