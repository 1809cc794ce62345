#include "report/station_news.h"

#include <algorithm>

#include "platform/netbios/lana_text.h"
#include "report/census_text.h"

namespace {

// How many stations and hosts a notice names in its summary and describes in its body.
constexpr std::size_t NAMES_IN_SUMMARY = 5;
constexpr std::size_t LINES_IN_BODY = 10;
// Notices a server has long since let go of are forgotten after this many newer ones.
constexpr std::size_t SHOWN_KEPT = 64;

std::string Listed(std::vector<std::string> names, std::size_t most) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < most; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > most) text += " and " + std::to_string(names.size() - most) + " more";
  return text;
}

// With `what` "down" and `many` "stations down": "ALDER is down", or "3 stations down: ALDER,
// BIRCH, CEDAR".
std::string Phrase(const std::vector<std::string>& names, const std::string& what,
                   const std::string& many) {
  if (names.size() == 1) return names[0] + " is " + what;
  return std::to_string(names.size()) + " " + many + ": " + Listed(names, NAMES_IN_SUMMARY);
}

bool HasName(const std::vector<NetbiosName>& names, const NetbiosName& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string ListedNames(const NETBIOS_CENSUS_HOST& host) {
  std::string names;
  for (const NETBIOS_CENSUS_NAME& name : host.names)
    names += (names.empty() ? "" : ", ") + CensusNameText(name.name);
  return names;
}

}  // namespace

void CStationNews::Report(const STATION_STATE& station, STATION_CHANGE change,
                          std::uint64_t now_ms) {
  const SUBJECT key{SUBJECT::KIND::STATION, station.lana, station.node};
  auto [it, added] = m_stations.try_emplace(key);
  TOLD_STATION& told = it->second;
  told.last = station;
  told.last.up = change != STATION_CHANGE::DOWN;
  if (change == STATION_CHANGE::FIRST_HEARD && added) return;

  told.changes_ms.push_back(now_ms);
  while (now_ms - told.changes_ms.front() >= NEWS_FLAP_WINDOW_MS) told.changes_ms.pop_front();
  if (told.held || told.changes_ms.size() >= static_cast<std::size_t>(NEWS_FLAP_CHANGES)) {
    told.held = true;
    m_gathered.erase(key);
    return;
  }
  Gather(key, now_ms);
}

void CStationNews::Gather(const SUBJECT& station, std::uint64_t now_ms) {
  const TOLD_STATION& told = m_stations.at(station);
  if (told.last.up == told.told_up) {
    m_gathered.erase(station);
    return;
  }
  Join(station, now_ms);
}

void CStationNews::Join(const SUBJECT& subject, std::uint64_t now_ms) {
  if (m_gathered.empty()) m_gatherOpenedMs = now_ms;
  m_gathered.insert(subject);
}

void CStationNews::TakeCensus(const CENSUS_BOOK_READING& reading, std::uint64_t now_ms) {
  std::map<SUBJECT, READ_HOST> hosts;
  for (const BOOK_HOST& book_host : reading.hosts) {
    const NETBIOS_CENSUS_HOST& host = book_host.host;
    const SUBJECT key{SUBJECT::KIND::HOST, LanaText(host.lana_num),
                      CensusAddressText(host.address)};
    auto before = m_hosts.find(key);
    READ_HOST read;
    if (before != m_hosts.end())
      read = std::move(before->second);
    else if (book_host.restored)
      read = {book_host.restored_verdict, book_host.judgement.wrong_address};

    const HOST_JUDGEMENT& judgement = book_host.judgement;
    const bool unknown =
        judgement.verdict == HOST_VERDICT::UNKNOWN && read.verdict != HOST_VERDICT::UNKNOWN;
    std::vector<std::string> wrong_address;
    for (const NetbiosName& name : judgement.wrong_address)
      if (!HasName(read.wrong_address, name)) wrong_address.push_back(CensusNameText(name));
    if (unknown || !wrong_address.empty()) {
      HOST_NEWS& news = m_hostNews[key];
      news.name = CensusHostName(host);
      news.address = key.id;
      news.lana = key.lana;
      news.names = ListedNames(host);
      news.unknown = news.unknown || unknown;
      news.wrong_address.insert(news.wrong_address.end(), wrong_address.begin(),
                                wrong_address.end());
      Join(key, now_ms);
    }
    hosts[key] = {judgement.verdict, judgement.wrong_address};
  }
  m_hosts = std::move(hosts);
}

void CStationNews::Release(std::uint64_t now_ms) {
  for (auto& [key, told] : m_stations) {
    if (!told.held || now_ms - told.changes_ms.back() < NEWS_FLAP_QUIET_MS) continue;
    told.held = false;
    Gather(key, now_ms);
  }
}

std::vector<NOTICE_STEP> CStationNews::TakeDue(std::uint64_t now_ms) {
  Release(now_ms);
  std::vector<NOTICE_STEP> steps;
  if (m_gathered.empty() || now_ms - m_gatherOpenedMs < NEWS_GATHER_MS) return steps;

  std::vector<const TOLD_STATION*> down, back;
  std::vector<HOST_NEWS> hosts;
  for (const SUBJECT& key : m_gathered) {
    if (key.kind == SUBJECT::KIND::HOST) {
      hosts.push_back(std::move(m_hostNews.at(key)));
      m_hostNews.erase(key);
      continue;
    }
    TOLD_STATION& told = m_stations.at(key);
    told.told_up = told.last.up;
    (told.told_up ? back : down).push_back(&told);
  }
  NOTICE_STEP notice = Compose(down, back, std::move(hosts));

  // The latest notice this one names every station and host of is replaced; older such ones
  // close.
  const auto covered = [&](const SHOWN_NOTICE& shown) {
    return std::includes(m_gathered.begin(), m_gathered.end(), shown.subjects.begin(),
                         shown.subjects.end());
  };
  auto replaced = std::find_if(m_shown.rbegin(), m_shown.rend(), covered);
  notice.key = replaced != m_shown.rend() ? replaced->key : m_nextKey++;
  for (const SHOWN_NOTICE& shown : m_shown)
    if (shown.key != notice.key && covered(shown))
      steps.push_back({NOTICE_STEP::KIND::CLOSE, shown.key, {}, {}});
  std::erase_if(m_shown, covered);
  m_shown.push_back({notice.key, std::move(m_gathered)});
  if (m_shown.size() > SHOWN_KEPT) m_shown.erase(m_shown.begin());
  m_gathered.clear();
  steps.push_back(std::move(notice));
  return steps;
}

NOTICE_STEP CStationNews::Compose(const std::vector<const TOLD_STATION*>& down,
                                  const std::vector<const TOLD_STATION*>& back,
                                  std::vector<HOST_NEWS> hosts) const {
  NOTICE_STEP notice;
  std::vector<std::string> lines;
  const auto summarise = [&](const std::vector<std::string>& names, const std::string& what,
                             const std::string& many) {
    if (names.empty()) return;
    notice.summary += (notice.summary.empty() ? "" : "; ") + Phrase(names, what, many);
  };
  const auto describe = [&](std::vector<const TOLD_STATION*> stations, const std::string& what) {
    std::sort(stations.begin(), stations.end(), [](const TOLD_STATION* a, const TOLD_STATION* b) {
      return StationName(a->last) < StationName(b->last);
    });
    std::vector<std::string> names;
    for (const TOLD_STATION* told : stations) {
      names.push_back(StationName(told->last));
      lines.push_back(names.back() + " is " + what + ": node " + told->last.node + ", LANA " +
                      told->last.lana);
    }
    summarise(names, what, "stations " + what);
  };
  describe(down, "down");
  describe(back, "back");

  // A host without a name of its own goes by its address.
  const auto name_of = [](const HOST_NEWS& host) {
    return host.name.empty() ? host.address : host.name;
  };
  std::sort(hosts.begin(), hosts.end(),
            [&](const HOST_NEWS& a, const HOST_NEWS& b) { return name_of(a) < name_of(b); });
  std::vector<std::string> unknown, misplaced;
  for (const HOST_NEWS& host : hosts) {
    if (host.unknown) {
      unknown.push_back(name_of(host));
      lines.push_back(unknown.back() + " is unknown: address " + host.address + ", LANA " +
                      host.lana + ", names " + host.names);
    }
    for (const std::string& name : host.wrong_address) {
      misplaced.push_back(name);
      lines.push_back(name + " is heard from address " + host.address + ", LANA " + host.lana +
                      ", which the known-hosts file does not give it");
    }
  }
  summarise(unknown, "unknown", "unknown hosts");
  summarise(misplaced, "heard from a wrong address", "names heard from wrong addresses");

  for (std::size_t i = 0; i < lines.size() && i < LINES_IN_BODY; ++i)
    notice.body += (i ? "\n" : "") + lines[i];
  if (lines.size() > LINES_IN_BODY)
    notice.body += "\nand " + std::to_string(lines.size() - LINES_IN_BODY) + " more";
  return notice;
}
