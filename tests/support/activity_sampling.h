// What the stations of a LAN show of each other over time: snapshots read at a fixed period,
// and for every (observer, station) pair whether the station's row reads "Active".
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/monitor_process.h"

struct Observer {
  const MonitorProcess* station;
  std::string own_node;  // its own row is "Local", not counted
};

struct ActivityFigures {
  long samples = 0;          // (observer, station) pairs read, over all reads
  long active = 0;           // of those, rows reading "Active"
  double longest_gap_s = 0;  // longest time one pair read otherwise (or had no row), running
  std::string longest_gap_pair;
  std::size_t most_rows = 0;  // the longest list any observer showed

  double ActiveFraction() const { return samples ? double(active) / double(samples) : 0; }
};

// Reads every observer's snapshot each `period` for `duration` and checks the rows of the
// stations with these node addresses on LANA 00.
ActivityFigures SampleActivity(const std::vector<Observer>& observers,
                               const std::vector<std::string>& station_nodes,
                               std::chrono::milliseconds duration,
                               std::chrono::milliseconds period);

// One line for a log: the figures and where the longest gap was.
std::string Describe(const ActivityFigures& figures);
