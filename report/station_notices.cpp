#include "report/station_notices.h"

#include <cstdlib>
#include <string>

#include "platform/ui/framework.h"
#include "platform/ui/notifications.h"
#include "report/census_book.h"

namespace {

// A reading of the list takes in every row, and with many stations the list changes at nearly
// every wait of the main thread (its poll wakes it every 50 ms): the list is read at most once a
// second, well inside the news's own times (a station is down 10 s after it was last heard, news
// gathers for 2 s). The census keeper takes the service's census into the book once a second.
constexpr std::uint64_t READ_EVERY_MS = 1000;

}  // namespace

CStationNotices::CStationNotices() : m_censusRead{READ_EVERY_MS} {
  ui::SetNotificationActionHandler([](int /*key*/) {
    if (HWND main = ui::MainWindow()) {
      ShowWindow(main, SW_SHOWNORMAL);
      SetForegroundWindow(main);
    }
  });
}

CStationNotices::~CStationNotices() { ui::SetNotificationActionHandler(nullptr); }

bool CStationNotices::WantedByEnvironment() {
  const char* notify = std::getenv("PELLORIN_NOTIFY");
  return !notify || std::string(notify) != "off";
}

void CStationNotices::OnListDue(HWND list, std::uint64_t now_ms) {
  if (!m_listReads.try_emplace(list, PACE{READ_EVERY_MS}).first->second.Due(now_ms)) return;
  m_nowMs = now_ms;
  CStationWatch::OnListDue(list, now_ms);
  if (m_censusRead.Due(now_ms)) m_news.TakeCensus(TheCensusBook().Read(), now_ms);
  for (const NOTICE_STEP& step : m_news.TakeDue(now_ms)) {
    if (step.kind == NOTICE_STEP::KIND::CLOSE)
      ui::CloseNotification(step.key);
    else
      ui::ShowNotification({step.key, step.summary, step.body});
  }
}

void CStationNotices::OnStationChange(const STATION_STATE& station, STATION_CHANGE change) {
  m_news.Report(station, change, m_nowMs);
}
