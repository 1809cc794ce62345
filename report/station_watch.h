// Following the monitor's station list as its user reads it, on the thread that owns the list:
// the stations it shows, when it last showed a datagram from each, and whether each is up.
//
// A station is heard when the list writes a datagram of it into its row, whether or not a text
// changes (the list control keeps when each row was last written; a steady "Active" row is
// rewritten with every datagram). It is up while its row reads "Active" or "Local", and for 10 s
// after it was last heard; so the ageing pass's dip to "Inactive" until the station's next
// datagram, about a second, is no change, even when datagrams are lost, and a station that stops
// is down 10 s after the list last heard it, whenever the pass came.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/mutex.h"
#include "platform/ui/list_watch.h"

struct STATION_STATE {
  std::string lana, name, node, status;  // the row's texts, as the list shows them
  WORD minutes = 0;                      // the row's figures, read back from their cells
  UCHAR error_rate = 0;
  std::uint32_t address = 0;   // IPv4 its last datagram came from (host byte order); 0 unknown
  std::uint64_t heard_ms = 0;  // when the list last showed a datagram from it
  bool live = false;           // the status reads "Active" or "Local"
  bool up = false;             // as judged at the last reading
};

// NEW_ADDRESS: the station's datagrams now come from another IPv4 address than before.
enum class STATION_CHANGE { FIRST_HEARD, DOWN, BACK, NEW_ADDRESS };

constexpr std::uint64_t STATION_DOWN_AFTER_MS = 10000;

bool IsStationUp(const STATION_STATE& station, std::uint64_t now_ms);
// The name as a user reads it: trailing spaces cut, bytes outside printable ASCII (and the
// backslash) escaped as in the snapshot, so that a name from the LAN cannot forge a line.
std::string StationName(const STATION_STATE& station);
// The station's IPv4 address as text; empty when unknown.
std::string StationAddress(const STATION_STATE& station);

class CStationWatch : public ui::ListWatcher {
 public:
  void OnListDue(HWND list, std::uint64_t now_ms) override;
  // Runs fn on the stations as last read, in list order, and the texts the Status column takes
  // ("Local", "Active", "Inactive"; none before the first reading); from any thread.
  void ReadStations(const std::function<void(const std::vector<STATION_STATE>& stations,
                                             const std::vector<std::string>& statuses)>& fn) const;

 protected:
  // Each change a user cares about, on the list's thread after the reading, in list order.
  virtual void OnStationChange(const STATION_STATE& /*station*/, STATION_CHANGE /*change*/) {}

 private:
  // Takes the list's rows into m_stations; the changes they make go to `changes`.
  bool TakeRows(const std::vector<std::string>& headers,
                const std::vector<std::vector<std::string>>& rows,
                const std::vector<std::uint64_t>& written_ms, const std::vector<LPARAM>& data,
                std::uint64_t now_ms,
                std::vector<std::pair<STATION_STATE, STATION_CHANGE>>* changes);

  HWND m_hList = nullptr;  // the station list followed
  mutable Mutex m_mutex;
  std::vector<STATION_STATE> m_stations GUARDED_BY(m_mutex);  // one per row, in list order
  std::vector<std::string> m_statuses GUARDED_BY(m_mutex);
};
