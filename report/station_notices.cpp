#include "report/station_notices.h"

#include <cstdlib>
#include <string>

#include "platform/ui/framework.h"
#include "platform/ui/notifications.h"

CStationNotices::CStationNotices() {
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
  m_nowMs = now_ms;
  CStationWatch::OnListDue(list, now_ms);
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
