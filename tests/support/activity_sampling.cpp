#include "tests/support/activity_sampling.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

ActivityFigures SampleActivity(const std::vector<Observer>& observers,
                               const std::vector<std::string>& station_nodes,
                               std::chrono::milliseconds duration,
                               std::chrono::milliseconds period) {
  using Clock = std::chrono::steady_clock;
  ActivityFigures figures;
  // When each pair last read "Active" (or when sampling began).
  std::map<std::pair<std::size_t, std::string>, Clock::time_point> last_active;
  const Clock::time_point start = Clock::now();
  for (Clock::time_point at = start; at < start + duration; at += period) {
    std::this_thread::sleep_until(at);
    for (std::size_t o = 0; o < observers.size(); ++o) {
      const std::vector<StationRow> rows = observers[o].station->Rows();
      figures.most_rows = std::max(figures.most_rows, rows.size());
      for (const std::string& node : station_nodes) {
        if (node == observers[o].own_node) continue;
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const StationRow& r) {
          return r.lana == "00" && r.node == node;
        });
        const bool active = row != rows.end() && row->status == "Active";
        ++figures.samples;
        const auto now = Clock::now();
        auto [seen, fresh] = last_active.try_emplace({o, node}, start);
        if (active) {
          ++figures.active;
          seen->second = now;
          continue;
        }
        const double gap = std::chrono::duration<double>(now - seen->second).count();
        if (gap > figures.longest_gap_s) {
          figures.longest_gap_s = gap;
          figures.longest_gap_pair = "observer " + std::to_string(o + 1) + ", station " + node;
        }
      }
    }
  }
  return figures;
}

std::string Describe(const ActivityFigures& figures) {
  char line[256];
  std::snprintf(line, sizeof line,
                "%ld samples, %.1f%% Active; longest run not Active %.2f s (%s); at most %zu rows",
                figures.samples, 100.0 * figures.ActiveFraction(), figures.longest_gap_s,
                figures.longest_gap_pair.empty() ? "none" : figures.longest_gap_pair.c_str(),
                figures.most_rows);
  return line;
}
