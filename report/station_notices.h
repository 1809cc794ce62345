// The news of the station list and of the census (station_news.h) as desktop notifications
// beside the window; taking a notification's default action brings the window to the front.
// The list and the census are read at most once a second, however often the list changes.
// PELLORIN_NOTIFY=off turns them off.
#pragma once

#include <map>

#include "report/pace.h"
#include "report/station_news.h"
#include "report/station_watch.h"

class CStationNotices : public CStationWatch {
 public:
  CStationNotices();
  ~CStationNotices() override;
  void OnListDue(HWND list, std::uint64_t now_ms) override;
  // False when the environment turns notifications off.
  static bool WantedByEnvironment();

 protected:
  void OnStationChange(const STATION_STATE& station, STATION_CHANGE change) override;

 private:
  CStationNews m_news;
  std::uint64_t m_nowMs = 0;  // of the reading under way
  // Each list and the census are read READ_EVERY_MS apart at least.
  std::map<HWND, PACE> m_listReads;
  PACE m_censusRead;
};
