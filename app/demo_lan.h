// A demonstration LAN without a network: the simulated service with this station's adapter on
// LANA 0 and `stations` simulated stations on the same simulated LAN. Each sends its status as
// the monitor does, a pair of datagrams every second on the grid of its own start, with
// statistics that move; after the first minute one stops now and then for a while and starts
// again, so stations can be watched appearing, updating and going inactive.
#pragma once

#include <memory>

class CDemoLan {
 public:
  static constexpr int MAX_STATIONS = 1000;

  // Installs the simulated service as the process's NetBIOS service and starts the stations.
  explicit CDemoLan(int stations);
  ~CDemoLan();
  CDemoLan(const CDemoLan&) = delete;
  CDemoLan& operator=(const CDemoLan&) = delete;

 private:
  struct STATE;
  std::unique_ptr<STATE> m_pState;
};
