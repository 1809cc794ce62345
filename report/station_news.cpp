#include "report/station_news.h"

#include <algorithm>

namespace {

// How many stations a notice names in its summary and describes in its body.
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

// "ALDER is down", or "3 stations down: ALDER, BIRCH, CEDAR".
std::string Phrase(const std::vector<std::string>& names, const char* what) {
  if (names.size() == 1) return names[0] + " is " + what;
  return std::to_string(names.size()) + " stations " + what + ": " +
         Listed(names, NAMES_IN_SUMMARY);
}

}  // namespace

void CStationNews::Report(const STATION_STATE& station, STATION_CHANGE change,
                          std::uint64_t now_ms) {
  const STATION_KEY key{station.lana, station.node};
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

void CStationNews::Gather(const STATION_KEY& station, std::uint64_t now_ms) {
  const TOLD_STATION& told = m_stations.at(station);
  if (told.last.up == told.told_up) {
    m_gathered.erase(station);
    return;
  }
  if (m_gathered.empty()) m_gatherOpenedMs = now_ms;
  m_gathered.insert(station);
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
  for (const STATION_KEY& key : m_gathered) {
    TOLD_STATION& told = m_stations.at(key);
    told.told_up = told.last.up;
    (told.told_up ? back : down).push_back(&told);
  }
  NOTICE_STEP notice = Compose(down, back);

  // The latest notice this one names every station of is replaced; older such ones close.
  const auto covered = [&](const SHOWN_NOTICE& shown) {
    return std::includes(m_gathered.begin(), m_gathered.end(), shown.stations.begin(),
                         shown.stations.end());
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
                                  const std::vector<const TOLD_STATION*>& back) const {
  NOTICE_STEP notice;
  std::vector<std::string> lines;
  const auto describe = [&](std::vector<const TOLD_STATION*> stations, const char* what) {
    std::sort(stations.begin(), stations.end(), [](const TOLD_STATION* a, const TOLD_STATION* b) {
      return StationName(a->last) < StationName(b->last);
    });
    std::vector<std::string> names;
    for (const TOLD_STATION* told : stations) {
      names.push_back(StationName(told->last));
      lines.push_back(names.back() + " is " + what + ": node " + told->last.node + ", LANA " +
                      told->last.lana);
    }
    if (names.empty()) return;
    notice.summary += (notice.summary.empty() ? "" : "; ") + Phrase(names, what);
  };
  describe(down, "down");
  describe(back, "back");
  for (std::size_t i = 0; i < lines.size() && i < LINES_IN_BODY; ++i)
    notice.body += (i ? "\n" : "") + lines[i];
  if (lines.size() > LINES_IN_BODY)
    notice.body += "\nand " + std::to_string(lines.size() - LINES_IN_BODY) + " more";
  return notice;
}
